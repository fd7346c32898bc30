#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_docs.py [REPO]: the README and docs/*.md hold together.

  - README.md is a front page: at most 300 lines, opening with `make demo` and `make test`;
  - every relative link and #anchor of README.md and docs/*.md names a file and heading that exist;
  - the sizes of the modules and of msirun.exe in docs/figures.md are those of the builds (skipped,
    and said so, for one not built), and no other page repeats them;
  - make-dist.sh writes USING.txt as the block of docs/using.md (skipped without build/kit);
  - the tables of ids, entry points, types and sequence rows (README.md, docs/actions.md,
    docs/lifecycle.md) say what the kit's description says, and USING.txt names every custom action
    of the include and no other.

Each failure is one line; the exit status is 1 when there is one."""
import glob
import os
import re
import subprocess
import sys
import tempfile

REPO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
README_LIMIT = 300
# The modules, and try-package's msirun.exe, which ships beside them.
MODULES = ["build/windows/InstallerUtilities/CustomActions.dll",
           "build/windows-x64/InstallerUtilities/CustomActions.dll",
           "build/windows-arm64/InstallerUtilities/CustomActions.dll",
           "build/windows/scripts/msirun/msirun.exe",
           "build/windows-x64/scripts/msirun/msirun.exe",
           "build/windows-arm64/scripts/msirun/msirun.exe"]
USING_FENCE = "```text USING.txt"
sys.path.insert(0, os.path.join(REPO, "InstallerUtilities", "kit", "data"))
import description as d  # noqa: E402

failures = []


def fail(text):
    failures.append(text)
    print("FAILED: " + text)


def read(path):
    with open(os.path.join(REPO, path), encoding="utf-8") as handle:
        return handle.read()


def pages():
    return ["README.md"] + sorted(os.path.relpath(p, REPO) for p in glob.glob(os.path.join(REPO, "docs", "*.md")))


def prose(text):
    """The lines outside fenced code, with their numbers: links and headings live only there."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """A heading's anchor as GitHub makes it: lower case, punctuation dropped, blanks as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    for _, line in prose(read(path)):
        match = re.match(r"#{1,6} (.*)", line)
        if match:
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def check_readme():
    text = read("README.md")
    lines = text.splitlines()
    if len(lines) > README_LIMIT:
        fail("README.md has %d lines, more than %d: move the subject to docs/" % (len(lines), README_LIMIT))
    block = re.search(r"\A# [^\n]*\n\n```sh\n(make demo [^\n]*)\n(make test [^\n]*)\n```\n", text)
    if block is None:
        fail("README.md does not open with its title and the ```sh block of make demo and make test")


LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def check_links():
    cache = {}
    for page in pages():
        text = read(page)
        kept = dict(prose(text))
        # Fenced lines left blank, inline code left out (it shows link-like text as it is), the
        # line breaks kept so that a link's line can be told.
        body = "\n".join(kept.get(number, "") for number in range(1, text.count("\n") + 2))
        body = re.sub(r"`[^`]*`", lambda code: "\n" * code.group(0).count("\n"), body)
        for match in LINK.finditer(body):
            target = match.group(1)
            if re.match(r"[a-z][a-z0-9+.-]*:", target):
                continue
            where = "%s:%d: %s" % (page, body.count("\n", 0, match.start()) + 1, target)
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(os.path.join(REPO, resolved)):
                fail("%s: no file %s" % (where, resolved))
                continue
            if anchor:
                if not resolved.endswith(".md"):
                    fail("%s: an anchor into %s, which has no headings" % (where, resolved))
                    continue
                if resolved not in cache:
                    cache[resolved] = anchors(resolved)
                if anchor not in cache[resolved]:
                    fail("%s: %s has no heading #%s" % (where, resolved, anchor))


def check_figures():
    figures = read("docs/figures.md")
    written = {}
    for module in MODULES:
        match = re.search(r"`%s`\s*\|\s*([0-9,]+)\s*\|" % re.escape(module), figures)
        if match is None:
            fail("docs/figures.md gives no size for %s (a table row: `PATH` | BYTES |)" % module)
            continue
        written[module] = match.group(1)
    for module, size in written.items():
        built = os.path.join(REPO, module)
        if not os.path.exists(built):
            print("skipped: %s is not built (make windows), so its size %s in docs/figures.md is not compared"
                  % (module, size))
            continue
        actual = os.path.getsize(built)
        if int(size.replace(",", "")) != actual:
            fail("docs/figures.md gives %s as %s bytes, the build has %s: write %s there" % (
                module, size, "{:,}".format(actual), "{:,}".format(actual)))
    # One place for them: the other pages link to figures.md.
    for page in pages():
        if page == os.path.join("docs", "figures.md"):
            continue
        text = read(page)
        for size in written.values():
            plain = size.replace(",", "")
            if re.search(r"(?<![\d,])(%s|%s)(?![\d,])" % (re.escape(size), plain), text):
                fail("%s repeats the module size %s: link to docs/figures.md instead" % (page, size))


def using_block():
    lines = read("docs/using.md").split("\n")
    if lines.count(USING_FENCE) != 1:
        fail("docs/using.md has %d lines %s, not one" % (lines.count(USING_FENCE), USING_FENCE))
        return None
    start = lines.index(USING_FENCE) + 1
    if "```" not in lines[start:]:
        fail("docs/using.md: the %s block is not closed" % USING_FENCE)
        return None
    block = lines[start:lines.index("```", start)]
    if not any(line.strip() for line in block):
        fail("docs/using.md: the %s block is empty" % USING_FENCE)
    return "".join(line + "\n" for line in block)


def check_using():
    expected = using_block()
    if expected is None:
        return
    if not os.path.isdir(os.path.join(REPO, "build", "kit")):
        print("skipped: build/kit is missing (make kit), so make-dist.sh's USING.txt is not compared")
        return
    with tempfile.TemporaryDirectory() as dist:
        # --kit leaves the modules out: only the kit's files, USING.txt among them, are wanted here.
        done = subprocess.run(["bash", os.path.join(REPO, "scripts", "make-dist.sh"), "--kit"],
                              env=dict(os.environ, DIST=dist), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        written = os.path.join(dist, "USING.txt")
        if not os.path.exists(written):
            fail("make-dist.sh wrote no USING.txt (%s)" % done.stderr.decode("utf-8", "replace").strip())
            return
        with open(written, encoding="utf-8") as handle:
            if handle.read() != expected:
                fail("make-dist.sh's USING.txt is not the %s block of docs/using.md" % USING_FENCE)


def tables(path, header):
    """The rows (lists of cells) of each table in `path` whose header row begins with `header`."""
    found, current = [], None
    for _, line in prose(read(path)):
        if not line.startswith("|"):
            current = None
            continue
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if current is None:
            current = [] if cells[:len(header)] == list(header) else False
            if current is not False:
                found.append(current)
        elif current is not False and not set("".join(cells)) <= set("-: "):
            current.append(cells)
    if not found:
        fail("%s has no table headed %s" % (path, " | ".join(header)))
    return [row for table in found for row in table]


def code(cell):
    """The cell's first `code`, or None."""
    match = re.search(r"`([^`]+)`", cell)
    return match.group(1) if match else None


def described_actions():
    """Every custom action that the description gives a package, by id."""
    actions = list(d.CUSTOM_ACTIONS)
    for remembered in d.REMEMBERED_PROPERTIES:
        actions += remembered.actions() + ([remembered.check] if remembered.check else [])
        actions += [remembered.refusal] if remembered.refusal else []
    return {action.id: action for action in actions}


def type_of(action):
    return action.type() if callable(action.type) else action.type


def same_ids(where, named, described):
    for id in sorted(set(named) - set(described)):
        fail("%s names %s, which the description does not" % (where, id))
    for id in sorted(set(described) - set(named)):
        fail("%s lacks %s, which the description declares" % (where, id))


def check_description():
    actions = described_actions()
    entries = {action.entry for action in actions.values() if hasattr(action, "entry")}
    exports = [code(row[0]) for row in tables("README.md", ["Export", "What it does"])]
    same_ids("README.md's table of exports", exports, entries)
    where = "docs/actions.md's table of the launch's forms"
    rows = tables("docs/actions.md", ["Id", "Entry", "Type"])
    same_ids(where, [code(row[0]) for row in rows], [a.id for a in d.CUSTOM_ACTIONS if a.takes_command_line])
    for row in rows:
        action = actions.get(code(row[0]))
        if action and (code(row[1]), row[2]) != (action.entry, str(type_of(action))):
            fail("%s gives %s as %s, type %s; the description as %s, type %d" % (
                where, action.id, code(row[1]), row[2], action.entry, type_of(action)))
    for row in tables("docs/lifecycle.md", ["Id", "Type", "Runs"]):
        action, number = actions.get(code(row[0])), re.match(r"\d+", row[1])
        if action is None or number is None or int(number.group(0)) != type_of(action):
            fail("docs/lifecycle.md gives %s the type %s; the description %s" % (
                code(row[0]), row[1], type_of(action) if action else "has no such action"))
    # The remembered port's rows, in both sequences (AppSearch is the engine's own).
    described = {row.action: row for remembered in d.REMEMBERED_PROPERTIES
                 for row in remembered.sequence() + remembered.execute}
    rows = [row for row in tables("docs/lifecycle.md", ["Row", "Sequence", "Condition"])
            if not row[0].startswith("AppSearch")]
    same_ids("docs/lifecycle.md's table of the remembered port's rows", [code(row[0]) for row in rows], described)
    for row in rows:
        found, action = described.get(code(row[0])), actions.get(code(row[0]))
        if found is None:
            continue
        if (row[1], code(row[2])) != (str(found.sequence), found.condition):
            fail("docs/lifecycle.md gives %s at %s under %s; the description at %d under %s" % (
                found.action, row[1], code(row[2]), found.sequence, found.condition))
        said = re.findall(r"`(_\w+@\d+)`|type (\d+)", row[0])
        for entry, number in said:
            if (entry and entry != getattr(action, "entry", None)) or (number and int(number) != type_of(action)):
                fail("docs/lifecycle.md gives %s %s; the description %s" % (
                    found.action, entry or "type " + number, getattr(action, "entry", None) or type_of(action)))
    # USING.txt, which authors who read no further have: every custom action of the include.
    block = using_block() or ""
    ids = sorted(action.id for action in d.CUSTOM_ACTIONS)
    named = set(re.findall(r"\b(?:%s)\w*" % "|".join(ids), block))
    same_ids("docs/using.md's USING.txt", named, ids)


check_readme()
check_links()
check_figures()
check_using()
check_description()
print("%d failure(s)" % len(failures) if failures else "the docs hold together")
sys.exit(1 if failures else 0)
