#!/usr/bin/env python3
"""Loads what the converter writes as a researcher would: the --details and --monthly tables with the
reader's defaults (pandas, or R's read.csv), and the two default files with the recipe the README and
docs/converter.md give, run as written. Exits 77 (skipped) when the reader is not installed.

Usage: tables-load.py pandas|r CONVERTER SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

DETAILS = ("date,station,reference,exposure_mj_m2,day_kind,capped,reference_mj_m2,fraction,ra_mj_m2,"
           "clear_sky_mj_m2,clearness_index,day_length_h,sunshine_h,cloud_oktas,cloud_fraction,suspect").split(",")
MONTHLY = ("month,station,reference,days,observed,filled,missing,mean_exposure_mj_m2,mean_exposure_kwh_m2,"
           "mean_fraction,mean_clearness_index,mean_sunshine_h,mean_cloud_oktas,mean_cloud_fraction").split(",")
TEXT = {"date", "month", "station", "reference", "day_kind", "suspect"}

# Sydney with its note: a gap that is filled and a line without a value. A station no table knows, without
# a note: April has only gaps and nothing after it, so they stay unfilled.
SYDNEY = ["IDCJAC0016,066062,2020,01,01,30.1", "IDCJAC0016,066062,2020,01,02,28.5", "IDCJAC0016,066062,2020,01,03,",
          "IDCJAC0016,066062,2020,01,04,12.0", "IDCJAC0016,066062,2020,01,05,25.0",
          "IDCJAC0016,066062,2020,02,01,27.0", "IDCJAC0016,066062,2020,02,02,n/a,",
          "IDCJAC0016,066062,2020,02,03,24.0"]
UNKNOWN = ["IDCJAC0016,099999,2020,03,01,20.0", "IDCJAC0016,099999,2020,03,02,22.0", "IDCJAC0016,099999,2020,03,03,n/a,",
         "IDCJAC0016,099999,2020,04,01,", "IDCJAC0016,099999,2020,04,02,"]
HEADER = "Product code,Bureau of Meteorology station number,Year,Month,Day,Daily global solar exposure (MJ/m*m)"
NOTE = ("Bureau of Meteorology station number: 66062\r\nLatitude (decimal degrees, south negative): -33.86\r\n"
        "Height of station above mean sea level (metres): 39\r\n")


def write(path, lines):
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def recipe(document, first_line):
    """The indented block of a document that starts with first_line, as a reader copies it."""
    lines = open(document, encoding="utf-8").read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.strip() == first_line and line.startswith("    "))
    indent = lines[start][: len(lines[start]) - len(lines[start].lstrip())]
    block = []
    for line in lines[start:]:
        if not line.startswith(indent):
            break
        block.append(line[len(indent):])
    return "\n".join(block) + "\n"


TABLES_IN_PANDAS = 'days = pd.read_csv("days.csv", parse_dates=["date"], dtype={"station": str})'
TABLES_IN_R = 'days <- read.csv("days.csv", colClasses = c(station = "character"))'


def convert(converter, work):
    write(os.path.join(work, "IDCJAC0016_066062_1800_Data.csv"), [HEADER] + SYDNEY)
    with open(os.path.join(work, "IDCJAC0016_066062_1800_Note.txt"), "w", newline="") as f:
        f.write(NOTE)
    write(os.path.join(work, "IDCJAC0016_099999_1800_Data.csv"), [HEADER] + UNKNOWN)
    subprocess.run([converter, "--name", "{stem}-cc.csv", "--details", "days.csv", "--monthly", "months.csv",
                    "IDCJAC0016_066062_1800_Data.csv", "IDCJAC0016_099999_1800_Data.csv"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    # The default pair, from the file whose days have every marker.
    subprocess.run([converter, "IDCJAC0016_099999_1800_Data.csv"], cwd=work, check=True, stdout=subprocess.DEVNULL)


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)


def with_pandas(work, documents):
    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed")
        sys.exit(77)
    os.chdir(work)
    for name, columns, date in (("days.csv", DETAILS, "date"), ("months.csv", MONTHLY, "month")):
        table = pd.read_csv(name)  # the defaults
        check(list(table.columns) == columns, name + " columns: " + str(list(table.columns)))
        for column in columns:
            if column not in TEXT:
                check(pd.api.types.is_numeric_dtype(table[column]), name + ": " + column + " is " + str(table[column].dtype))
        pd.to_datetime(table[date], format="%Y-%m" if date == "month" else "%Y-%m-%d")  # raises if one does not parse
        check(sorted(table["station"].unique()) == [66062, 99999], name + ": the stations, as numbers by default")
    for document in documents:  # as the documents say
        scope = {"pd": pd}
        exec(recipe(document, TABLES_IN_PANDAS), scope)
        days, months = scope["days"], scope["months"]
        check(pd.api.types.is_datetime64_any_dtype(days["date"]), document + ": details dates")
        check(pd.api.types.is_datetime64_any_dtype(months["month"]), "monthly months")
        check(sorted(days["station"].unique()) == ["066062", "099999"], "the stations keep their zeros")
        unknown = days[days["day_kind"].isin(["unfilled", "no_value"])]
        check(len(unknown) == 4 and unknown["exposure_mj_m2"].isna().all() and unknown["fraction"].isna().all(),
              "days without an exposure are empty")
        filled = days[days["day_kind"] == "filled"]
        check(len(filled) == 1 and filled["exposure_mj_m2"].notna().all() and filled["cloud_oktas"].isna().all(),
              "a filled day keeps its exposure and has no sky")
        sydney = days[(days["station"] == "066062") & (days["day_kind"] == "observed")]
        check((sydney["cloud_fraction"] - sydney["cloud_oktas"] / 8).abs().max() < 0.001, "cloud share is oktas/8")
        check(months[months["station"] == "099999"]["mean_cloud_oktas"].isna().all(), "no sky without a place")
    for document in documents:
        scope = {}
        exec(recipe(document, "import pandas as pd"), scope)
        cloud, both = scope["cloud"], scope["both"]
        check(list(cloud.columns) == ["day", "month", "year", "fraction"], document + ": cloud columns")
        check(list(both.columns) == ["day", "month", "year", "exposure_mj_m2", "fraction", "date"],
              document + ": combined columns")
        check(pd.api.types.is_float_dtype(both["exposure_mj_m2"]) and pd.api.types.is_float_dtype(cloud["fraction"]),
              document + ": numbers")
        check(both["exposure_mj_m2"].isna().sum() == 3 and both["fraction"].isna().sum() == 3,
              document + ": the markers read as missing")
        check(cloud["fraction"].isna().sum() == 1, document + ": the line without a value")
        check(pd.api.types.is_datetime64_any_dtype(both["date"]), document + ": dates")
    print("pandas loads every table")


R_CHECKS = r'''
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAILED:", what, "\n"); quit(status = 1) }
for (name in c("days.csv", "months.csv")) {
    table <- read.csv(name)
    check(identical(names(table), strsplit(if (name == "days.csv") "%s" else "%s", ",")[[1]]), paste(name, "columns"))
    text <- c("date", "month", "station", "reference", "day_kind", "suspect")
    for (column in setdiff(names(table), text)) check(is.numeric(table[[column]]), paste(name, column))
}
check(inherits(days$date, "Date") && !anyNA(days$date), "dates")
check(setequal(unique(days$station), c("099999", "066062")), "stations keep their zeros")
check(sum(is.na(days$exposure_mj_m2)) == 4, "days without an exposure")
check(sum(is.na(both$exposure_mj_m2)) == 3 && sum(is.na(both$fraction)) == 3, "markers as missing")
check(sum(is.na(cloud$fraction)) == 1, "the line without a value")
check(inherits(both$date, "Date") && !anyNA(both$date), "combined dates")
cat("R loads every table\n")
'''


def with_r(work, documents):
    rscript = shutil.which("Rscript")
    if not rscript:
        print("R is not installed")
        sys.exit(77)
    checks = R_CHECKS % (",".join(DETAILS), ",".join(MONTHLY))
    # The tables' lines for R are in the converter's document only.
    tables = recipe(documents[1], TABLES_IN_R)
    for document in documents:
        script = os.path.join(work, "load.R")
        with open(script, "w") as f:
            f.write(recipe(document, 'markers <- c("9999.000", "-9999.000", "-NAN", "+NAN", "-INF", "+INF")') + tables +
                    checks)
        result = subprocess.run([rscript, "--vanilla", script], cwd=work)
        check(result.returncode == 0, document + ": R")


def main():
    reader, converter, source = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    documents = [os.path.join(source, "README.md"), os.path.join(source, "docs", "converter.md")]
    with tempfile.TemporaryDirectory() as work:
        convert(os.path.abspath(converter), work)
        if reader == "pandas":
            with_pandas(work, documents)
        else:
            with_r(work, documents)


if __name__ == "__main__":
    main()
