#!/usr/bin/env python3
"""The I/O floor of converting some inputs in one call: read each input, write files of the sizes its two
outputs have (already there from a run) into hidden temporary files, starting each one's writing to the
disk as it is closed, then, once all are written, wait for each one's data and flush their file system
once (sync_file_range, syncfs, as the converter does on Linux), and rename them over the floor's own
files of an earlier run beside the outputs (OUTPUT.floor), so that the outputs stay the converter's and the
two can be timed by turns.

    python3 bench/floor.py [--name NAME] INPUT...     NAME as the converter's --name (default cloudcover.csv)
"""
import ctypes
import os
import sys

libc = ctypes.CDLL(None, use_errno=True)
SYNC_FILE_RANGE_WRITE = 2
WAIT_ALL = 1 | SYNC_FILE_RANGE_WRITE | 4

args = sys.argv[1:]
name = "cloudcover.csv"
if args[:1] == ["--name"]:
    name, args = args[1], args[2:]

jobs = []
for path in args:
    with open(path, "rb") as f:
        f.read()
    folder, base = os.path.split(path)
    own = name.replace("{stem}", os.path.splitext(base)[0])
    for out in (own, "All" + own):
        target = os.path.join(folder, out)
        temporary = os.path.join(folder, f".{out}.floor.tmp")
        with open(temporary, "wb") as f:
            f.write(b"x" * os.path.getsize(target))
            f.flush()
            # Writing starts now, so that the flush below waits for all files at once, as the converter's.
            libc.sync_file_range(f.fileno(), ctypes.c_int64(0), ctypes.c_int64(0), SYNC_FILE_RANGE_WRITE)
        jobs.append((temporary, target + ".floor"))
for temporary, _ in jobs:
    fd = os.open(temporary, os.O_RDONLY)
    libc.sync_file_range(fd, ctypes.c_int64(0), ctypes.c_int64(0), WAIT_ALL)
    os.close(fd)
folder = os.open(os.path.dirname(jobs[0][0]) or ".", os.O_RDONLY | os.O_DIRECTORY)
if libc.syncfs(folder) != 0:
    sys.exit("syncfs: " + os.strerror(ctypes.get_errno()))
os.close(folder)
for temporary, target in jobs:
    os.rename(temporary, target)
