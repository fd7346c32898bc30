# SPDX-License-Identifier: MIT
"""What the entry points run first: until the kit's own handling (commands.main, or signing.main
for codesign) takes over, a signal while the tools' modules load ends as one line too. A signal
that the caller ignores stays ignored (a shell ignores SIGINT for a job it starts in the
background)."""
import signal
import sys


def stopped(number, frame):
    raise KeyboardInterrupt(number)


def run(name, program="commands"):
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(number) is not signal.SIG_IGN:
            signal.signal(number, stopped)
    try:
        status = __import__(program).main(name, sys.argv[1:])
    except KeyboardInterrupt as stop:
        number = stop.args[0] if stop.args else signal.SIGINT
        print("%s: stopped by %s: nothing was changed" % (name, signal.Signals(number).name), file=sys.stderr)
        status = 128 + number
    except BaseException as stop:
        # A signal in the moment that main ended, its work and its words done (package.Stopped).
        if not hasattr(stop, "number"):
            raise
        status = 128 + stop.number
    sys.exit(status)
