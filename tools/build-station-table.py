#!/usr/bin/env python3
"""Builds share/stations.csv, the table of stations the programs ship, from the two public lists in
../shared/data/stations:

- bom_stations.csv: the Bureau of Meteorology's station list as kept in the R package bomrang (MIT);
  the data are the Bureau's, under CC BY 3.0.
- silo_stations.txt: the SILO climate database's list (Queensland Government, CC BY 4.0), as kept in
  kinverarity1/ausweather (MIT).

A station in both lists takes the Bureau's entry: it is the Bureau's own and the newer, and the solar
exposure files come from the Bureau. The SILO list adds the stations the Bureau's list leaves out. Numbers
are written with six digits, as the Bureau writes them in its files (9021 is 009021).

    python3 tools/build-station-table.py [SHARED_STATIONS_DIR] > share/stations.csv
"""
import csv
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "shared", "data", "stations")


def number(text):
    digits = text.strip()
    if not digits.isdigit():
        raise ValueError("not a station number: %r" % text)
    return "%06d" % int(digits)


def decimal(text, places):
    text = text.strip()
    if text in ("", "NA"):
        return ""
    return ("%." + str(places) + "f") % float(text)


def bureau_list():
    with open(os.path.join(DATA, "bom_stations.csv"), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            yield number(row["site"]), row["name"].strip(), decimal(row["lat"], 4), decimal(row["lon"], 4), \
                decimal(row["elev"], 1), "bom"


def silo_list():
    with open(os.path.join(DATA, "silo_stations.txt"), encoding="utf-8") as f:
        next(f)  # the header
        for line in f:
            fields = line.rstrip("\r\n").split("|")
            if len(fields) < 6:
                continue
            yield number(fields[0]), fields[1].strip(), decimal(fields[2], 4), decimal(fields[3], 4), \
                decimal(fields[5], 1), "silo"


def main():
    table = {}
    for entry in silo_list():
        table[entry[0]] = entry
    for entry in bureau_list():
        table[entry[0]] = entry
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["number", "name", "latitude", "longitude", "height", "source"])
    for key in sorted(table):
        entry = table[key]
        if entry[2] == "":
            continue  # no place, nothing to give
        if "," in entry[1] or '"' in entry[1]:
            raise ValueError("a name the table cannot hold unquoted: %r" % entry[1])
        out.writerow(entry)


main()
