"""Writes ovixtrader/_fielddocs.py from the records header: the line that
stands above each record (its Chinese name with the English one) and the
English line of each member, for help() and the stubs.

Usage: genfielddocs.py FIELDS_HEADER OUTPUT"""

import re
import sys

RECORD = re.compile(r"^OVIX_FIELD_BEGIN\((\w+),")
MEMBER = re.compile(r"^OVIX_(?:TEXT|CHAR|INT|DOUBLE)\((\w+)(?:, *\d+)?\)\s*//\s*(.*)$")


def read_docs(path):
    """{record class name: (record line, {member: member line})}."""
    records = {}
    comment = ""
    members = None
    with open(path, encoding="utf-8") as header:
        for line in (line.strip() for line in header):
            record = RECORD.match(line)
            member = MEMBER.match(line)
            if record:
                members = {}
                records[record.group(1) + "Field"] = (comment, members)
            elif member and members is not None:
                members[member.group(1)] = member.group(2)
            elif line.startswith("OVIX_"):
                if not line.startswith("OVIX_FIELD_END"):
                    sys.exit(f"{path}: a line genfielddocs.py does not know: {line}")
                members = None
            comment = line[2:].strip() if line.startswith("//") else ""
    return records


def main():
    header, output = sys.argv[1:]
    records = read_docs(header)
    with open(output, "w", encoding="utf-8") as module:
        module.write('"""The lines of the records header above each record and beside each\n'
                     'member. Written by genfielddocs.py from OvixFtdcUserApiFields.h."""\n\n')
        module.write("RECORDS = {\n")
        for name, (line, members) in records.items():
            module.write(f"    {name!r}: ({line!r}, {{\n")
            module.writelines(f"        {member!r}: {text!r},\n" for member, text in members.items())
            module.write("    }),\n")
        module.write("}\n")


if __name__ == "__main__":
    main()
