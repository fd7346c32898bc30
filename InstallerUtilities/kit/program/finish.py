# SPDX-License-Identifier: MIT
"""What a wixl package built with CustomActions.wxi still needs, and what the kit refuses in one:
the rows that wixl cannot write, planned as whole tables for package.write.

  - the in-script types of the kit's deferred, rollback and commit actions (wixl drops
    Execute="rollback" and Execute="commit" without a word and writes an immediate action), with
    TSAware on the AsUser forms and HideTarget on every launch when the author asked for it; every
    other bit of the author's stays;
  - with the remembered port, the refusal of a port that is not one (a type-19 error action, which
    wixl cannot author), right after ValidatePortNumber in InstallExecuteSequence;
  - the remembered properties in SecureCustomProperties, so that a value typed in the dialog
    reaches the execute side of a per-machine installation;
  - a major upgrade's RemoveExistingProducts moved from before InstallInitialize (wixl: 1401) to
    right after it, inside the transaction, so that Windows rolls the removal of the earlier
    version back when the new one fails.

Refused: a signed package (by the tools that write); one without the include; one whose ProductName
or Manufacturer reads empty; a custom action under one of the kit's ids that is not the kit's kind
of action; a registry root that is none; a remembered port whose key or value name holds a
variable that wixl left unexpanded, that no component writes, or writes under the root -1 or in
another registry view than the one it is read from; one without an InstallExecuteSequence, where
the refusal goes. Any other text of the kit's that holds an unexpanded variable is warned of."""
import re
from dataclasses import dataclass

import cultures
import description as d
from package import KitError, Plan

# The Registry table's roots beside the RegLocator table's 0 to 3.
REGISTRY_ROOTS = [d.PER_SCOPE_ROOT] + [root.number for root in d.ROOTS]
NAME_PROPERTIES = ["ProductName", "Manufacturer"]
SECURE = "SecureCustomProperties"


def number(text):
    return int(text) if text not in (None, "") else 0


def check_names(package, plan, given):
    """Refuses a product whose name reads empty: wixl writes a name that its codepage cannot hold
    as nothing, and an import then fills the freed string with another (FilesInUse, say). The
    author gives the names (`given`), which the plan writes."""
    properties = plan.table(package, "Property")
    if properties is None:
        raise KitError("%s has no Property table" % package.path)
    for name in NAME_PROPERTIES:
        if given.get(name):
            properties = properties.put({"Property": name, "Value": given[name]})
        elif not properties.get(name, "Value"):
            raise KitError("%s: its ProductName or Manufacturer reads empty (%s), as wixl writes a name that its "
                           "codepage cannot hold: give both with --product-name and --manufacturer (and the "
                           "codepage that holds them)" % (package.path, name))
    if any(given.get(name) for name in NAME_PROPERTIES):
        plan.set(properties)


def check_registry(package):
    """The Registry table's roots: -1 to 3, as Windows reads them (wixl writes HKMU as 4)."""
    registry = package.table("Registry")
    for row in registry.records() if registry else []:
        if number(row["Root"]) not in REGISTRY_ROOTS:
            raise KitError("%s: the component %s writes %s under the registry root %s, which is none (-1 to 3): "
                           "give it the root HKLM or HKCU, not HKMU" % (package.path, row["Component_"], row["Key"],
                                                                        row["Root"]))


def view(bits, bit):
    return "64-bit" if number(bits) & bit else "32-bit"


@dataclass(frozen=True)
class Search:
    """Where a remembered value is searched: the RegLocator row's root, key, value name and view."""
    root: d.Root
    key: str
    name: str
    win64: bool


def search_of(package, remembered):
    """The package's search for `remembered`, or None when it has none."""
    locator = package.table("RegLocator")
    found = locator.get(remembered.search, "Root") if locator else None
    if found is None:
        return None
    roots = {r.number: r for r in d.ROOTS}
    if number(found) not in roots:
        raise KitError("%s: %s reads the registry root %s, which is none of 0 to 3" % (package.path, remembered.search,
                                                                                        found))
    return Search(roots[number(found)], locator.get(remembered.search, "Key"), locator.get(remembered.search, "Name"),
                  bool(number(locator.get(remembered.search, "Type")) & d.LOCATOR_64BIT))


def check_remembered(package, remembered):
    """The component that stores a remembered value must write what the search reads: the key and
    value under the same root, in the same registry view (where the root has two)."""
    search = search_of(package, remembered)
    if search is None:
        return
    check_expanded(package, remembered, search)
    root, key, name = search.root.number, search.key, search.name
    where = "%s\\%s value %s" % (search.root.name, key, name)
    registry = package.table("Registry")
    # Keys and names compare as Windows compares them, without case.
    stores = [row for row in (registry.records() if registry else [])
              if row["Key"].lower() == key.lower() and row["Name"].lower() == name.lower()
              and number(row["Root"]) in (root, d.PER_SCOPE_ROOT)]
    if not stores:
        raise KitError("%s: no Registry row writes %s, which %s reads (%s): name the key the component writes "
                       "in %s" % (package.path, where, remembered.search, remembered.property, remembered.key))
    for row in stores:
        if number(row["Root"]) == d.PER_SCOPE_ROOT:
            raise KitError("%s: the component %s stores %s under the root -1 (HKCU per user, HKLM per machine), "
                           "but %s reads one root: give the component the root of %s" % (
                               package.path, row["Component_"], remembered.property, remembered.search,
                               remembered.root.name))
    if not search.root.redirected:
        return
    wanted = "64-bit" if search.win64 else "32-bit"
    for row in stores:
        found = view(package.get("Component", row["Component_"], "Attributes"), d.COMPONENT_64BIT)
        if found != wanted:
            raise KitError("%s: the component %s writes the remembered port to the %s registry view, but %s reads "
                           "the %s view (a repair would erase the stored port): make them agree (Win64 on the "
                           "component, or %s)" % (package.path, row["Component_"], found, remembered.search, wanted,
                                                  remembered.view.wix3))


def plan_types(package, plan):
    actions = plan.table(package, "CustomAction")
    hide = package.property(d.HIDE_TARGET_VARIABLE.name) == "yes"
    for action in d.CUSTOM_ACTIONS:
        current = actions.get(action.id, "Type")
        if current in (None, ""):
            continue
        wanted = action.finished_type(int(current)) if action.in_script() else int(current)
        wanted |= d.HIDE_TARGET if hide and action.takes_command_line else 0
        if wanted != int(current):
            actions = actions.updated(action.id, "Type", wanted)
            if not int(current) & d.IN_SCRIPT:
                plan.missing.append("%s is still immediate" % action.id)
            elif wanted ^ int(current) == d.TS_AWARE:
                plan.missing.append("%s is not TSAware" % action.id)
            else:
                plan.missing.append("%s is type %s, not %d" % (action.id, current, wanted))
    plan.set(actions)


def plan_refusal(package, plan, remembered, text, reword):
    """The refusal of a value that is not valid, and its execute rows, where the package has the
    check; with `reword`, an existing refusal takes `text` too (the dialog's culture)."""
    refusal = remembered.refusal
    actions = plan.table(package, "CustomAction")
    if refusal is None or remembered.check is None or actions.get(remembered.check.id, "Type") is None:
        return
    if actions.get(refusal.id, "Type") is None:
        plan.set(actions.put({"Action": refusal.id, "Type": refusal.type, "Target": text}))
        plan.missing.append("%s is missing" % refusal.id)
    elif reword and actions.get(refusal.id, "Target") != text:
        plan.set(actions.updated(refusal.id, "Target", text))
    sequence = plan.table(package, "InstallExecuteSequence")
    if sequence is None:
        raise KitError("%s has no InstallExecuteSequence table, where %s goes" % (package.path, refusal.id))
    for row in remembered.kit_rows():
        if sequence.get(row.action, "Sequence") is not None:
            continue
        holder = [r["Action"] for r in sequence.records() if number(r["Sequence"]) == row.sequence]
        if holder:
            raise KitError("%s has %s at %d in InstallExecuteSequence, where %s goes" % (
                package.path, holder[0], row.sequence, row.action))
        sequence = sequence.put({"Action": row.action, "Condition": row.condition, "Sequence": row.sequence})
    plan.set(sequence)


def plan_removal(package, plan):
    """RemoveExistingProducts right after InstallInitialize, nothing between them; where the number
    after it is taken, InstallInitialize moves one down when that number is free and still after
    the row before it, else the package is refused naming the rows in the way."""
    start = d.UPGRADE_REMOVAL
    sequence = plan.table(package, "InstallExecuteSequence")
    if sequence is None:
        return
    removal, begin = sequence.get(start.removal, "Sequence"), sequence.get(start.start, "Sequence")
    if removal in (None, "") or begin in (None, "") or int(removal) > int(begin):
        return
    removal, begin = int(removal), int(begin)
    at = {}
    for row in sequence.records():
        if row["Action"] != start.removal and row["Sequence"] != "":
            at.setdefault(int(row["Sequence"]), row["Action"])
    if begin + 1 not in at:
        sequence = sequence.updated(start.removal, "Sequence", begin + 1)
        said = "moved %s from %d to %d, right after %s (%d)" % (start.removal, removal, begin + 1, start.start, begin)
    elif begin - 1 not in at:
        sequence = sequence.updated(start.start, "Sequence", begin - 1).updated(start.removal, "Sequence", begin)
        # The author's row that came first in the transaction now follows the removal.
        said = ("moved %s from %d to %d and %s from %d to %d, right after it (%s at %d, which came right after %s, "
                "now runs after the earlier version is removed)" % (
                    start.start, begin, begin - 1, start.removal, removal, begin, at[begin + 1], begin + 1,
                    start.start))
    else:
        raise KitError("%s: %s cannot go right after %s (%d): %s holds %d and %s %d; give one of them another "
                       "number" % (package.path, start.removal, start.start, begin, at[begin + 1], begin + 1,
                                   at[begin - 1], begin - 1))
    plan.set(sequence)
    plan.said.append(said + ": a failed upgrade now leaves the earlier version installed on Windows")
    plan.missing.append("%s runs before %s" % (start.removal, start.start))


def plan_secure(package, plan):
    properties = plan.table(package, "Property")
    current = properties.get(SECURE, "Value") or ""
    listed = [name for name in current.split(";") if name]
    missing = [r.property for r in d.REMEMBERED_PROPERTIES if r.property not in listed]
    if missing:
        plan.set(properties.put({"Property": SECURE, "Value": ";".join(listed + missing)}))
        plan.missing += ["%s is not in %s" % (name, SECURE) for name in missing]


def check_package(package, verb, writing=True):
    """A package that the kit's tools take: with the include; unsigned where a tool writes it."""
    if writing and package.signed():
        raise KitError("%s is signed, and a change would break its signature: %s before signing it, then sign it "
                       "again" % (package.path, verb))
    if package.get("CustomAction", d.VALIDATE_PORT.id, "Type") is None:
        raise KitError("%s has no %s custom action: include CustomActions.wxi" % (package.path, d.VALIDATE_PORT.id))


def not_finished(package, missing, tool="finish-package"):
    how = ("it is signed: finish the package before signing it, then sign it again" if package.signed()
           else "run %s %s first" % (tool, package.path))
    return "%s is not finished (%s): %s" % (package.path, ", ".join(missing), how)


# The bits of a custom action's Type that say what kind of action it is: what it runs (a DLL's
# function, a text) and from where (the Binary table, a property, ...).
KIND_BITS = 63
KINDS = {d.DLL: "a function of a DLL in the Binary table", 19: "an error that ends the installation",
         51: "a property set to a value"}


def kit_actions():
    """(id, kind, what it runs) of every custom action that the kit gives a package: its DLL
    actions run an entry point (Target), its Property/Value actions set a property (Source)."""
    for action in d.CUSTOM_ACTIONS:
        yield action.id, d.DLL, ("Target", action.entry)
    for remembered in d.REMEMBERED_PROPERTIES:
        if remembered.check:
            yield remembered.check.id, d.DLL, ("Target", remembered.check.entry)
        for action in remembered.actions():
            yield action.id, action.type, ("Source", action.property)
        if remembered.refusal:
            yield remembered.refusal.id, remembered.refusal.type, None


def check_kit_actions(package):
    """Every action under one of the kit's ids is the kit's kind of action: the kit's tools, its
    dialog and its rows rely on it (a Property/Value ValidatePortNumber would never validate)."""
    actions = package.table("CustomAction")
    for id, kind, runs in kit_actions():
        found = actions.get(id, "Type")
        if found in (None, ""):
            continue
        if number(found) & KIND_BITS != kind:
            raise KitError("%s: its custom action %s is of type %s (%s), where the kit's is of type %d (%s): give the "
                           "package's own action another id" % (
                               package.path, id, found, KINDS.get(number(found) & KIND_BITS, "another kind"), kind,
                               KINDS[kind]))
        if runs and actions.get(id, runs[0]) != runs[1]:
            raise KitError("%s: its custom action %s has %s %s, where the kit's has %s: give the package's own action "
                           "another id" % (package.path, id, runs[0], actions.get(id, runs[0]), runs[1]))


UNEXPANDED = re.compile(r"\$\([^)]*\)?")
LEFT_UNEXPANDED = ("which wixl left unexpanded (it expands no variable inside <?define?>): give the value with -D "
                   "on wixl's command line")


def check_expanded(package, remembered, search):
    """The remembered value's key and name as wixl wrote them: a $( there is a variable that wixl did
    not expand, never a key meant literally, and search and store would agree on it."""
    for what, text, variable in (("key", search.key, remembered.key), ("value name", search.name,
                                                                       remembered.name.name)):
        found = UNEXPANDED.search(text or "")
        if found:
            raise KitError("%s: the %s of the remembered %s, %s, holds %s, %s (-D %s=...)" % (
                package.path, what, remembered.property, text, found.group(0),
                LEFT_UNEXPANDED, variable))


def warn_unexpanded(package, plan, tables=()):
    """A warning for each text of the kit's that holds a $(: its actions' rows, and the rows of the
    tables `tables` that the plan writes."""
    actions = plan.table(package, "CustomAction")
    rows = [("CustomAction", id, actions.rows.get((id,))) for id, _, _ in kit_actions()]
    for name in tables:
        table = plan.tables.get(name)
        rows += [(name, " ".join(key), row) for key, row in sorted(table.rows.items())] if table else []
    for name, key, row in rows:
        for text in row or ():
            found = UNEXPANDED.search(text)
            if found:
                plan.warn("%s %s holds %s, %s" % (name, key, found.group(0), LEFT_UNEXPANDED))


def plan(package, names=None, refusal_text=None, plan=None, verb="finish it", writing=True):
    """What finish-package writes into the package (on top of `plan`, when given): its tables, whole.
    Not `writing` (a judgement only), a signed package is taken too."""
    plan = plan or Plan()
    check_package(package, verb, writing)
    check_kit_actions(package)
    check_names(package, plan, names or {})
    check_registry(package)
    for remembered in d.REMEMBERED_PROPERTIES:
        check_remembered(package, remembered)
    plan_types(package, plan)
    for remembered in d.REMEMBERED_PROPERTIES:
        if remembered.refusal:
            text = refusal_text or remembered.refusal.text.shown(cultures.named(cultures.REFERENCE).strings)
            plan_refusal(package, plan, remembered, text, reword=refusal_text is not None)
    plan_removal(package, plan)
    plan_secure(package, plan)
    warn_unexpanded(package, plan)
    # Tables that read as they were need no writing.
    for name in list(plan.tables):
        if plan.tables[name] == package.table(name):
            del plan.tables[name]
    return plan
