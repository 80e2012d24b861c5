#!/usr/bin/env python3
"""Writes the records of OvixFtdcUserApiFields.h as plain structures with
their English lines as documentation comments, for the API reference: the
real header builds the records from a macro list, which Doxygen cannot
document member by member.

usage: records.py <OvixFtdcUserApiFields.h> <output header>
"""
import re
import sys

RECORD = re.compile(r'^OVIX_FIELD_BEGIN\((\w+),\s*(0x[0-9A-Fa-f]+),\s*(\d+),')
MEMBER = re.compile(r'^\s*OVIX_(TEXT|CHAR|INT|DOUBLE)\((\w+)(?:,\s*(\d+))?\)\s*//\s*(.+)$')
TITLE = re.compile(r'^//\s*(\S+)\s+\((.+)\)\s*$')
DECLARATION = {'TEXT': 'char {0}[{1}];', 'CHAR': 'char {0};', 'INT': 'int {0};',
               'DOUBLE': 'double {0};'}


def escape(text):
    return text.replace('*/', '* /')


def translate(lines):
    out = ['/**', ' * @file OvixFtdcUserApiStruct.h',
           ' * The records passed to and from the trader API: fixed-size structures of',
           ' * text (zero-terminated char arrays), characters, ints and doubles. A double',
           ' * holding the largest finite double value has no value. Text members carry',
           ' * GBK text.', ' */', '']
    title = None
    for number, line in enumerate(lines, 1):
        if TITLE.match(line):
            title = TITLE.match(line)
            continue
        record = RECORD.match(line)
        if record:
            if not title:
                sys.exit(f'line {number}: record {record.group(1)} has no English line')
            out.append(f'/** {escape(title.group(2))} ({title.group(1)}); field id '
                       f'{record.group(2)}, {record.group(3)} bytes. */')
            out.append(f'struct CFTDOvix{record.group(1)}Field {{')
            title = None
            continue
        member = MEMBER.match(line)
        if member:
            kind, name, size, english = member.groups()
            out.append('    ' + DECLARATION[kind].format(name, size) +
                       f' /**< {escape(english.strip())} */')
            continue
        if line.startswith('OVIX_FIELD_END'):
            out.append('};')
            out.append('')
        elif line.lstrip().startswith('OVIX_'):
            sys.exit(f'line {number}: a member without its English line: {line.strip()}')
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as source:
        lines = source.read().splitlines()
    with open(sys.argv[2], 'w', encoding='utf-8') as target:
        target.write('\n'.join(translate(lines)) + '\n')


if __name__ == '__main__':
    main()
