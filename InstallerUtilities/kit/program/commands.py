# SPDX-License-Identifier: MIT
"""The kit's commands, each a thin entry point in the kit's folder:

  finish-package [--check] [--product-name NAME --manufacturer NAME] [--codepage N] PACKAGE.msi [OUTPUT.msi]
      writes into a wixl package built with CustomActions.wxi the rows that wixl cannot write
      (finish.py says which, and what it refuses). --check changes nothing: it says what is
      missing and ends with 1, or with 0 when the package is finished.
  ui/add-port-dialog [--culture NAME] [--strings FILE.wxl] [--licence FILE.rtf] [--folder DIRECTORY]
                     [--banner FILE.bmp] [--product-name NAME --manufacturer NAME] PACKAGE.msi [OUTPUT.msi]
      adds the port dialog in the culture NAME (without it: the package's ProductLanguage's, or
      en-US, and it says which), in the words of FILE.wxl where it gives them, and finishes it;
      on a first install a licence to accept and the folder to install in (the package's Directory
      row) come before it, and a banner tops every full dialog.
  try-package [--keep] [--pictures DIR] PACKAGE.msi [UPGRADE.msi]
      lives the package's life under Wine (walk.py); --pictures DIR also keeps a PNG of each of the
      kit's dialogs that the package shows.

Without OUTPUT the package is changed in place; either way it is written whole or not at all, and
only when every row it did not mean to change reads back unchanged and the package did not change
meanwhile; the result keeps the owner, group and mode of the file it replaces, and a link stays a
link (its target changes). Running a tool again changes nothing. Two tools on packages of one
folder take turns. `--` ends the options, so that a file may begin with -.

An error ends as one line "NAME: TEXT" and exit status 2; SIGINT, SIGTERM and SIGHUP as one line and
128 + the signal's number (130, 143, 129), with nothing left behind."""
import os
import signal
import sys

import cultures
import dialog
import files
import finish
import package as p
import walk

USAGE = {
    "finish-package": "finish-package [--check] [--product-name NAME --manufacturer NAME] [--codepage N] "
                      "PACKAGE.msi [OUTPUT.msi]",
    "add-port-dialog": "add-port-dialog [--culture NAME] [--strings FILE.wxl] [--licence FILE.rtf] [--folder "
                       "DIRECTORY] [--banner FILE.bmp] [--product-name NAME --manufacturer NAME] PACKAGE.msi "
                       "[OUTPUT.msi]",
    "try-package": "try-package [--keep] [--pictures DIR] PACKAGE.msi [UPGRADE.msi]",
}
# The options of each command: those that take a value, and the flags.
OPTIONS = {
    "finish-package": ({"--product-name", "--manufacturer", "--codepage"}, {"--check"}),
    "add-port-dialog": ({"--culture", "--strings", "--licence", "--folder", "--banner", "--product-name",
                         "--manufacturer"}, set()),
    "try-package": ({"--pictures"}, {"--keep"}),
}


def parse(name, arguments):
    valued, flags = OPTIONS[name]
    options, paths = {}, []
    index, ended = 0, False
    while index < len(arguments):
        argument = arguments[index]
        index += 1
        if ended:
            paths.append(argument)
        elif argument == "--":
            ended = True
        elif argument in valued and index < len(arguments):
            options[argument] = arguments[index]
            index += 1
        elif argument in flags:
            options[argument] = True
        elif argument.startswith("-") and argument != "-" or argument in valued:
            raise p.KitError("usage: " + USAGE[name])
        else:
            paths.append(argument)
    if len(paths) not in (1, 2):
        raise p.KitError("usage: " + USAGE[name])
    return options, paths


def names(options):
    given = {"ProductName": options.get("--product-name"), "Manufacturer": options.get("--manufacturer")}
    if bool(given["ProductName"]) != bool(given["Manufacturer"]):
        raise p.KitError("give --product-name and --manufacturer together")
    return given


def check_names_fit(package, plan, given, codepage):
    encoding = dialog.codepage_name(codepage)
    for name, value in given.items():
        try:
            if value:
                value.encode(encoding)
        except UnicodeEncodeError:
            raise p.KitError("%s: the codepage %d cannot hold the %s %s: give --codepage" % (
                package.path, codepage, name, value))


def finish_package(options, paths, say, warn):
    source, output = paths[0], paths[-1]
    checking = bool(options.get("--check"))
    given = names(options)
    planned = p.Plan()
    if "--codepage" in options:
        planned.codepage = dialog.table_codepage(options["--codepage"])
    with files.Lock([source], [] if checking else [output], say):
        if not checking:
            files.clear_left(output, say)
        package = p.Package(source)
        result = finish.plan(package, given, plan=planned, writing=not checking)
        codepage = result.codepage if result.codepage is not None else int(package.codepage())
        check_names_fit(package, result, given, codepage)
        if result.codepage is not None and str(result.codepage) == package.codepage():
            result.codepage = None
        for line in result.warnings:
            warn(line)
        if checking:
            if result.empty():
                say("%s is finished" % package.path)
                return 0
            say(finish.not_finished(package, result.missing))
            return 1
        if result.empty():
            p.copy_into_place(package, output)
            say("%s needed nothing" % output)
            return 0
        p.write(package, result, output)
    for line in result.said:
        say(line)
    say("wrote %d table(s) into %s" % (len(result.tables) + (result.codepage is not None), output))
    return 0


def add_port_dialog(options, paths, say, warn):
    source, output = paths[0], paths[-1]
    with files.Lock([source], [output], say):
        files.clear_left(output, say)
        package = p.Package(source)
        result, culture, outcome = dialog.plan(package, options.get("--culture"), options.get("--strings"),
                                               names(options), say, licence=options.get("--licence"),
                                               folder=options.get("--folder"), banner=options.get("--banner"))
        for line in result.warnings:
            warn(line)
        if not result.empty():
            try:
                p.write(package, result, output)
            except p.KitError as failure:
                if outcome.done != dialog.REWORDED or result.codepage is None:
                    raise
                # Its texts fit the codepage (dialog.plan checked them): one that it held once is in the way.
                raise p.KitError("%s: a package that once held a text that the codepage %d lacks cannot take it, "
                                 "since msitools keeps every text that a package ever held; give the dialog in %s to "
                                 "the package as wixl built it" % (failure, result.codepage, culture.name))
        else:
            p.copy_into_place(package, output)
    for line in result.said:
        say(line)
    words = ""
    if options.get("--strings"):
        words = " and the words of %s" % options["--strings"]
        kits = cultures.named(culture.name)
        if (culture.font, culture.size) != (kits.font, kits.size):
            words += " (its font %s %d)" % (culture.font, culture.size)
    parts = [part for part, asked in (("the licence %s" % options.get("--licence"), "--licence" in options),
                                      ("the folder %s" % options.get("--folder"), "--folder" in options),
                                      ("the banner %s" % options.get("--banner"), "--banner" in options)) if asked]
    with_parts = ", with " + (", ".join(parts[:-1]) + " and " if len(parts) > 1 else "") + parts[-1] if parts else ""
    if outcome.done == dialog.ADDED:
        say("added the port dialog in %s%s to %s%s" % (culture.name, words, output, with_parts))
    elif outcome.done == dialog.REWORDED:
        kept = ""
        if outcome.kept:
            kept = "; kept %d row(s) of its own in them: %s" % (len(outcome.kept), ", ".join(outcome.kept[:3])
                                                                 + (", ..." if len(outcome.kept) > 3 else ""))
        say("replaced the kit's rows of the port dialog in %s with those in %s%s, whole%s%s" % (
            output, culture.name, words, with_parts, kept))
    else:
        say("%s has the port dialog already: nothing to add (--culture or --strings gives it other words)"
            % package.path)
    return 0


COMMANDS = {"finish-package": finish_package, "add-port-dialog": add_port_dialog, "try-package": walk.main}


SIGNALS = {signal.SIGINT: "SIGINT", signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP"}


def stop_on_signals(ignoring):
    """The signals end the tool by raising Stopped where it is, once: from the second on (a second
    Ctrl-C), and once `ignoring` holds anything, they are ignored, so that a clean-up or an end that
    has begun runs to its end."""
    def stop(number, frame):
        if not ignoring:
            ignoring.append(number)
            raise p.Stopped(number)
    for number in SIGNALS:
        # One that the caller ignores stays ignored (a shell's job in the background ignores SIGINT).
        if signal.getsignal(number) is not signal.SIG_IGN:
            signal.signal(number, stop)


def ended(ignoring):
    """The tool's work is over: a signal now would only cut short its exit, without a word (Python
    gives the signals their default action back as it ends)."""
    ignoring.append(None)
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)


def main(name, arguments):
    def work(say, warn):
        if arguments in (["--help"], ["-h"]):
            print("usage: " + USAGE[name])
            return 0
        options, paths = parse(name, arguments)
        p.need_msitools()
        return COMMANDS[name](options, paths, say, warn)
    return run_tool(name, work)


def run_tool(name, work, failures=()):
    """work(say, warn) as the tool `name`, its status its own; every way it can fail ends as one
    line: a refusal (2), each of `failures` ((exception class, status) pairs), the output's reader
    gone, a system error, an error of the kit's own, a signal (128 and its number)."""
    ignoring = []
    stop_on_signals(ignoring)

    def say(line):
        print("%s: %s" % (name, line), flush=True)

    def warn(line):
        print("%s: warning: %s" % (name, line), file=sys.stderr, flush=True)

    def error(line):
        try:
            print("%s: %s" % (name, " ".join(str(line).split())), file=sys.stderr, flush=True)
        except OSError:
            pass  # No one reads it any more.
    try:
        try:
            try:
                return work(say, warn)
            finally:
                files.remove_made()
        except p.KitError as refusal:
            error(refusal)
            return 2
        except BrokenPipeError:
            # The reader of the output went (a pipe into head): nothing more is written to it.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            error("stopped: the output's reader went")
            return 2
        except OSError as failure:
            error(files.failed("cannot go on", failure, os.path.dirname(failure.filename or "") or "."))
            return 2
        except Exception as failure:  # noqa: BLE001 - every failure ends as one line
            for kind, status in failures:
                if isinstance(failure, kind):
                    error(failure)
                    return status
            error("stopped by an error of the kit's own (%s: %s); please report it" % (type(failure).__name__,
                                                                                        failure))
            return 2
    # Also one that came while a failure above was being told.
    except p.Stopped as stopped:
        ignoring.append(None)
        files.remove_made()
        if not stopped.told:
            done = "; ".join("%s was written whole before it" % path for path in files.written)
            error("stopped by %s: %s" % (SIGNALS[stopped.number], done or "nothing was changed"))
        return 128 + stopped.number
    finally:
        ended(ignoring)
