#!/usr/bin/env python3
"""Checks that every relative link of the README and of docs/*.md names a
file of the tree (and, with a #fragment, a heading of that file).

usage: checklinks.py <source tree>"""
import pathlib
import re
import sys

LINK = re.compile(r'\[[^\]]*\]\(([^)\s]+)\)')


def anchors(path):
    """The fragment each heading of a Markdown file gets."""
    names = set()
    for line in path.read_text(encoding='utf-8').splitlines():
        if line.startswith('#'):
            title = line.lstrip('#').strip().lower()
            names.add(re.sub(r'[^\w\- ]', '', title).replace(' ', '-'))
    return names


def main():
    root = pathlib.Path(sys.argv[1])
    pages = [root / 'README.md', *sorted((root / 'docs').glob('*.md'))]
    broken = []
    for page in pages:
        for target in LINK.findall(page.read_text(encoding='utf-8')):
            if re.match(r'^[a-z]+:', target):
                continue
            file, _, fragment = target.partition('#')
            resolved = (page.parent / file).resolve() if file else page
            if not resolved.exists():
                broken.append(f'{page.relative_to(root)}: {target}: no such file')
            elif fragment and resolved.suffix == '.md' and fragment not in anchors(resolved):
                broken.append(f'{page.relative_to(root)}: {target}: no such heading')
    print('\n'.join(broken) or f'{len(pages)} pages, every link resolves')
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
