#!/usr/bin/env python3
"""Clear-day fractions early and late in each month, with the monthly and the clear-sky reference.

For each station file, converts it twice with cloudcover-convert (the default reference, then
--reference clear-sky) and, over the observed days (not filled gap days) whose exposure is at least 0.70
of the extraterrestrial radiation Ra (clear days), prints each calendar month's mean fraction for days 1-10 and days 21-31 and
their difference. Ra is worked out here on its own from FAO-56 eqs. 21-25, not taken from the program.

    python3 tools/clear-day-table.py [CONVERTER]   # default build/ci/cli/cloudcover-convert

Reads the shared station files in ../shared/data/bom (never copied into the project).
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The shared station files, beside the project.
DATA = os.path.join(HERE, "..", "..", "shared", "data", "bom")
# Station, name, latitude (degrees, south negative) and height (m). The heights are near enough: 10 m
# moves the clear-sky exposure by 0.03%.
STATIONS = [
    ("009021", "Perth Airport", -31.93, 15.4),
    ("040913", "Brisbane", -27.48, 8.1),
    ("086338", "Melbourne (Olympic Park)", -37.83, 7.5),
]


def ra(latitude, j):
    phi = math.radians(latitude)
    dr = 1 + 0.033 * math.cos(2 * math.pi * j / 365)
    delta = 0.409 * math.sin(2 * math.pi * j / 365 - 1.39)
    ws = math.acos(max(-1.0, min(1.0, -math.tan(phi) * math.tan(delta))))
    return 24 * 60 / math.pi * 0.0820 * dr * (ws * math.sin(phi) * math.sin(delta) +
                                               math.cos(phi) * math.cos(delta) * math.sin(ws))


def combined(converter, csv, folder, options):
    subprocess.run([converter, "--name", "out.csv", *options, csv], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    rows = []
    with open(os.path.join(folder, "Allout.csv")) as f:
        next(f)
        for line in f:
            d, m, y, exposure, fraction = line.strip().split(",")
            rows.append((int(y), int(m), int(d), float(exposure), float(fraction)))
    return rows


def observed(csv):
    """Per data line, whether it gave an exposure: a filled gap day carries its month's mean, no sky."""
    days = []
    with open(csv) as f:
        next(f)
        for line in f:
            value = line.rstrip("\r\n").split(",")[5:6]
            try:
                days.append(0 <= float(value[0]) < 9000)
            except (IndexError, ValueError):
                days.append(False)
    return days


def table(rows, observed, latitude, kinds):
    sums = {}
    for index, (y, m, d, exposure, _) in enumerate(rows[0]):
        if not observed[index]:
            continue
        j = (math.floor(275 * m / 9 - 30 + d) - 2 + (2 if m < 3 else 0) +
             (1 if m > 2 and (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)) else 0))
        if not (0 <= exposure < 9000) or exposure / ra(latitude, j) < 0.70:
            continue
        part = 0 if d <= 10 else 1 if d >= 21 else None
        if part is None:
            continue
        for k in range(len(kinds)):
            s = sums.setdefault((k, m, part), [0.0, 0])
            s[0] += rows[k][index][4]
            s[1] += 1
    return sums


def main():
    converter = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                os.path.join(HERE, "..", "build", "ci", "cli", "cloudcover-convert"))
    kinds = ["monthly", "clear-sky"]
    worst = {k: 0.0 for k in kinds}
    print("| station | month | monthly 1-10 | monthly 21-31 | diff | clear-sky 1-10 | clear-sky 21-31 | diff |")
    print("|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        for number, name, latitude, height in STATIONS:
            csv = os.path.join(folder, "station.csv")
            shutil.copyfile(os.path.join(DATA, "IDCJAC0016_%s_1800_Data.csv" % number), csv)
            rows = [combined(converter, csv, folder, []),
                    combined(converter, csv, folder, ["--reference", "clear-sky", "--latitude", str(latitude),
                                                      "--elevation", str(height)])]
            days = observed(csv)
            if any(len(r) != len(days) for r in rows):
                sys.exit("%s: the outputs do not have one line per data line" % number)
            sums = table(rows, days, latitude, kinds)
            for m in range(1, 13):
                cells = []
                for k, kind in enumerate(kinds):
                    early = sums.get((k, m, 0), [0, 0])
                    late = sums.get((k, m, 1), [0, 0])
                    if early[1] == 0 or late[1] == 0:
                        cells += ["-", "-", "-"]
                        continue
                    a, b = early[0] / early[1], late[0] / late[1]
                    worst[kind] = max(worst[kind], abs(a - b))
                    cells += ["%.3f" % a, "%.3f" % b, "%+.3f" % (b - a)]
                print("| %s %s | %d | %s |" % (number, name, m, " | ".join(cells)))
    print()
    for kind in kinds:
        print("largest difference, %s reference: %.3f" % (kind, worst[kind]))


if __name__ == "__main__":
    main()
