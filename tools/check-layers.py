#!/usr/bin/env python3
"""Fails when a file of a layer includes a folder beside or above it.

    python3 tools/check-layers.py [ROOT]

Reads the layer table of ROOT/docs/DEVELOPING.md (the folder, what lives there, what it may use) and every
#include of the layer folders under ROOT. A folder may include its own files, the folders its row names
and whatever those may use in turn; "everything below" names every folder of the rows above it; a row
that names Qt (or uses a folder that does) may include Qt's headers.
"""
import pathlib
import re
import sys

LAYERS = ["platform", "conversion", "chart", "cli", "dialogs", "plot", "ui", "app"]
SOURCES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FOLDER = re.compile(r"`([a-z]+)/`")


def read_table(root):
    """The rows of the layer table: folder -> (folders it names, names Qt)."""
    rows = {}
    order = []
    text = (root / "docs" / "DEVELOPING.md").read_text(encoding="utf-8")
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not line.lstrip().startswith("|"):
            continue
        folders = FOLDER.findall(cells[0])
        if not folders or folders[0] not in LAYERS:
            continue
        uses = set(FOLDER.findall(cells[2]))
        if "everything below" in cells[2]:
            uses |= set(order)
        for folder in folders:
            rows[folder] = (uses, re.search(r"\bQt\b", cells[2]) is not None)
            order.append(folder)
    return rows


def allowed(rows, folder):
    """Every folder that folder may include, and whether it may include Qt."""
    seen, qt, stack = set(), False, [folder]
    while stack:
        current = stack.pop()
        if current in seen or current not in rows:
            continue
        seen.add(current)
        uses, names_qt = rows[current]
        qt = qt or names_qt
        stack.extend(uses)
    return seen, qt


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
    rows = read_table(root)
    missing = [layer for layer in LAYERS if (root / layer).is_dir() and layer not in rows]
    if missing:
        print("check-layers: docs/DEVELOPING.md has no row for " + ", ".join(f"{m}/" for m in missing))
        return 1
    faults = []
    for layer in LAYERS:
        if not (root / layer).is_dir():
            continue
        folders, qt = allowed(rows, layer)
        for path in sorted((root / layer).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            name = path.relative_to(root).as_posix()
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, header = match.groups()
                if bracket == "<":
                    if not qt and re.match(r"Q[A-Za-z]|qcustomplot", header):
                        faults.append(f"{name}:{number}: includes Qt's <{header}>, but {layer}/ may not use Qt")
                    continue
                if (path.parent / header).is_file():
                    continue
                target = header.split("/")[0]
                if "/" not in header or not (root / header).is_file():
                    faults.append(f"{name}:{number}: includes \"{header}\", which is no file of the tree")
                elif target not in folders:
                    uses = ", ".join(f"{f}/" for f in LAYERS if f in folders and f != layer) or "no other folder"
                    faults.append(f"{name}:{number}: includes \"{header}\", but {layer}/ may use only {uses}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
