"""Writes ovixtrader/codes.py from the public codes and reasons headers: the
named code characters as one-character str constants (OVIX_DIRECTION_BUY is
DIRECTION_BUY) and the disconnection reasons as the IntEnum Reason.

Usage: gencodes.py CODES_HEADER REASONS_HEADER OUTPUT"""

import re
import sys

CODE = re.compile(r"^const char OVIX_(\w+) = '(.)';\s*/\*\*< (.*) \*/$")
REASON = re.compile(r"^const int OVIX_REASON_(\w+) = (0x[0-9A-Fa-f]+|\d+);\s*/\*\*< (.*) \*/$")
COMMENT_START = re.compile(r"^/\* ?(.*?)( \*/)?$")


def read_entries(path, pattern):
    """(comment lines of the group, [(name, value, comment)]) per group of
    constants, in header order; the header's top comment is skipped."""
    groups = []
    comment = None
    with open(path, encoding="utf-8") as header:
        lines = [line.strip() for line in header]
    index = 0
    while index < len(lines):
        line = lines[index]
        match = pattern.match(line)
        if match:
            if comment is not None or not groups:
                groups.append((comment or [], []))
                comment = None
            groups[-1][1].append(match.groups())
        elif line.startswith("const "):
            sys.exit(f"{path}: a constant of a form gencodes.py does not know: {line}")
        elif line.startswith("/* "):
            comment = [COMMENT_START.match(line).group(1)]
            while not lines[index].endswith("*/"):
                index += 1
                comment.append(lines[index].rstrip("*/").strip())
        index += 1
    return groups


def main():
    codes_header, reasons_header, output = sys.argv[1:]
    out = [
        '"""The named values of the records\' code members (one-character str)',
        "and the reasons of on_connection_lost, as the public headers give them.",
        'Written by gencodes.py from OvixFtdcUserApiCodes.h and OvixFtdcReasons.h."""',
        "",
        "import enum",
        "",
    ]
    for comment, entries in read_entries(codes_header, CODE):
        out += ["", *("# " + line for line in comment if line)]
        out += [f"{name} = {value!r}  # {text}" for name, value, text in entries]
    out += ["", "", "class Reason(enum.IntEnum):", '    """The reasons of on_connection_lost."""', ""]
    for _, entries in read_entries(reasons_header, REASON):
        out += [f"    {name} = {value}  # {text}" for name, value, text in entries]
    with open(output, "w", encoding="utf-8") as module:
        module.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
