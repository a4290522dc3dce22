#!/usr/bin/env bash
# Peak memory and time of cloudcover-convert on hostile archives, each made here with Python's zlib:
#   declares-1GiB   a 144-byte archive whose headers declare a 1 GiB entry
#   utf16-1GiB      a 1 MB archive holding a 1 GiB UTF-16 entry (about 980:1, under the ratio limit)
#   100k-entries    100,000 empty ".csv" entries
#   100k-100B-names the same with 100-byte names, a list of entries just under the 16 MiB allowed
#   100k-long-names the same with 1,200-byte names
#   100M-breaks     a 457 KB archive of 100 MiB of line breaks (229:1): 104,857,600 empty lines
# Each row: the archive, its size, the exit status, the peak resident memory (from /usr/bin/time -v),
# the seconds taken, the length of what the converter printed on standard error and its start. The goal is a peak of at most 100 MB for every one.
#
#   bash bench/hostile.sh [CONVERTER]      default: build/ci/cli/cloudcover-convert
set -euo pipefail
cd "$(dirname "$0")/.."
convert=$(realpath "${1:-build/ci/cli/cloudcover-convert}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, zlib, zipfile

work = sys.argv[1]

def archive(path, name, data, size, crc, method=8):
    """One entry, its headers declaring size whatever data inflates to."""
    name = name.encode()
    local = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, method, 0, 0, crc, len(data), size, len(name), 0)
    central = struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, method, 0, 0, crc, len(data), size,
                          len(name), 0, 0, 0, 0, 0, 0)
    directory = central + name
    offset = len(local) + len(name) + len(data)
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 1, 1, len(directory), offset, 0)
    with open(path, "wb") as out:
        out.write(local + name + data + directory + end)

# Headers that declare 1 GiB from 2 MiB of compressed data (512:1); the archive holds a few bytes of it.
packed = zlib.compressobj(9, zlib.DEFLATED, -15)
small = packed.compress(b"x" * 5000) + packed.flush()
archive(f"{work}/declares-1GiB.zip", "a.csv", small + b"\0" * (36 - len(small)), 1 << 30, 0)
with open(f"{work}/declares-1GiB.zip", "r+b") as f:
    bytes_ = bytearray(f.read())
    for at in (18, bytes_.index(b"PK\x01\x02") + 20):
        bytes_[at:at + 4] = struct.pack("<I", 2 << 20)
    f.seek(0)
    f.write(bytes_)

# A station file in UTF-16 whose lines are padded with spaces up to 1 GiB.
header = "Product code,Bureau of Meteorology station number,Year,Month,Day,Daily global solar exposure (MJ/m*m)\r\n"
packed = zlib.compressobj(9, zlib.DEFLATED, -15)
chunks, crc, size, line = [], 0, 0, 0
first = b"\xff\xfe" + header.encode("utf-16-le")
for piece in [first]:
    chunks.append(packed.compress(piece)); crc = zlib.crc32(piece, crc); size += len(piece)
while size < (1 << 30) - 1_100_000:
    text = "IDCJAC0016,009021,1990,%d,%d,20.5," % (line // 28 % 12 + 1, line % 28 + 1) + " " * 500_000 + "\r\n"
    piece = text.encode("utf-16-le")
    chunks.append(packed.compress(piece)); crc = zlib.crc32(piece, crc); size += len(piece)
    line += 1
chunks.append(packed.flush())
archive(f"{work}/utf16-1GiB.zip", "a_Data.csv", b"".join(chunks), size, crc)

# Empty lines, deflated as fast as zlib goes so that the ratio stays under the limit.
packed = zlib.compressobj(1, zlib.DEFLATED, -15)
breaks = b"\n" * (100 << 20)
archive(f"{work}/100M-breaks.zip", "a.csv", packed.compress(breaks) + packed.flush(), len(breaks),
        zlib.crc32(breaks))
del breaks

for label, width in (("100k-entries", 0), ("100k-100B-names", 100), ("100k-long-names", 1200)):
    with zipfile.ZipFile(f"{work}/{label}.zip", "w", zipfile.ZIP_STORED) as z:
        for i in range(100_000):
            z.writestr(f"{i:06d}".ljust(width, "x") + ".csv", b"")
PY

printf '%-16s %10s %4s %8s %7s %9s  %s\n' archive bytes exit "peak MB" seconds "msg bytes" message
for name in declares-1GiB utf16-1GiB 100k-entries 100k-100B-names 100k-long-names 100M-breaks; do
    zip="$work/$name.zip"
    set +e
    /usr/bin/time -v -o "$work/time" "$convert" --name "$name.out.csv" "$zip" >/dev/null 2>"$work/err"
    status=$?
    set -e
    peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$work/time")
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.1f", s}' "$work/time")
    printf '%-16s %10s %4s %8s %7s %9s  %s\n' "$name" "$(stat -c %s "$zip")" "$status" "$peak" "$seconds" \
        "$(stat -c %s "$work/err")" "$(head -c 150 "$work/err" | sed "s|$work/||g" | tr '\n' ' ')"
    rm -f "$work/$name.out.csv" "$work/All$name.out.csv"
done
