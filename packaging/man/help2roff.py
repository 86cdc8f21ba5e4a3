#!/usr/bin/env python3
"""Writes a man page from a program's own --help text, so the page never
falls behind the options.

    help2roff.py NAME SUMMARY OUTPUT -- COMMAND [ARG...]
"""
import datetime
import os
import subprocess
import sys


def escape(line):
    line = line.replace("\\", "\\e")
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def main():
    name, summary, output = sys.argv[1:4]
    command = sys.argv[sys.argv.index("--") + 1:]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", COLUMNS="100")
    help_text = subprocess.run(command, check=True, capture_output=True, text=True,
                               env=env).stdout.replace(command[0], name)
    version = subprocess.run(command[:1] + ["--version"], capture_output=True, text=True,
                             env=env).stdout.split("\n")[0].strip()
    date = datetime.date.fromtimestamp(
        int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or
        datetime.datetime.now().timestamp()).isoformat()
    page = [
        f'.TH {name.upper()} 1 "{date}" "{escape(version)}" "User Commands"',
        ".SH NAME",
        f"{name} \\- {escape(summary)}",
        ".SH DESCRIPTION",
        "The text below is the program's own",
        ".B \\-\\-help",
        "output.",
        ".PP",
        ".nf",
    ]
    page += [escape(line) for line in help_text.rstrip("\n").split("\n")]
    page += [
        ".fi",
        ".SH EXIT STATUS",
        "0 when the work succeeded, 1 when it failed, 2 for a wrong command line.",
        ".SH FILES",
        ".TP",
        ".I ~/.local/share/Velto/DRUMLO/",
        "the remembered setup (setting.ini) and the per-user data;",
        ".B DRUMLO_DATA_DIR",
        "chooses another folder.",
        ".TP",
        ".I /usr/share/drumlo/",
        "the firmware catalogue (progsetting.ini), firmware and guides.",
        ".TP",
        ".I /usr/lib/udev/rules.d/60-drumlo.rules",
        "access to the programmer's USB interface for the logged-in user and the plugdev group.",
        ".SH SEE ALSO",
        ".BR drumlo (1),",
        ".BR drumlo\\-cli (1)",
    ]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
