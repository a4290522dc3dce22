#!/usr/bin/env python3
"""Fits the mapping from a day's clear-sky index to cloud cover in oktas on what observers saw.

Pairs the Bureau's satellite-derived daily exposures of four stations (../shared/data/bom) with the cloud
the Bureau's observers recorded there (../shared/data/obs/observed-sunshine-cloud.csv: the mean of the
9 am and 3 pm oktas, days with both and with an exposure only). The clear-sky index is the exposure over
FAO-56's clear-sky exposure Rso = (0.75 + 2e-5 z) Ra, as the converter works it out.

Two forms are fitted, and judged by leave-one-station-out error (fitted on three stations, measured on the
fourth), not by how well they fit:

- Kasten and Czeplak's form k = 1 - a (C/8)^b with a and b fitted (published: a = 0.75, b = 3.4);
- a monotone curve: the oktas as a falling function of k (pool-adjacent-violators), kept at knots.

Prints r, RMSE and mean error (estimate minus observation) per station for the published form, and for
each fitted form in sample and left out, then the coefficients of the fit on all four stations.

    python3 tools/fit-cloud-oktas.py [SHARED_DATA_DIR]
"""
import csv
import io
import math
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "shared", "data")

# Location in the observations, station file, latitude and height as in share/stations.csv.
STATIONS = [
    ("PerthAirport", "IDCJAC0016_009021_1800_Data.csv", -31.9275, 15.4),
    ("Brisbane", "IDCJAC0016_040913_1800_Data.csv", -27.4808, 8.1),
    ("Sydney", "IDCJAC0016_066062_1800_Data.csv", -33.8607, 39.0),
    ("WaggaWagga", "IDCJAC0016_072150_1800.zip", -35.1583, 212.0),
]
DAYS_BEFORE = [0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334]


def leap(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def clear_sky(lat, z, y, m, d):
    j = DAYS_BEFORE[m - 1] + (1 if m > 2 and leap(y) else 0) + d
    phi = math.radians(lat)
    dr = 1 + 0.033 * math.cos(2 * math.pi / 365 * j)
    delta = 0.409 * math.sin(2 * math.pi / 365 * j - 1.39)
    ws = math.acos(max(-1.0, min(1.0, -math.tan(phi) * math.tan(delta))))
    ra = 24 * 60 / math.pi * 0.0820 * dr * (ws * math.sin(phi) * math.sin(delta) +
                                            math.cos(phi) * math.cos(delta) * math.sin(ws))
    return (0.75 + 2e-5 * z) * ra


def exposures(name):
    path = os.path.join(DATA, "bom", name)
    if name.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            entry = [n for n in z.namelist() if n.endswith("_Data.csv")][0]
            text = z.read(entry).decode("utf-8-sig")
    else:
        with open(path, encoding="utf-8-sig") as f:
            text = f.read()
    values = {}
    for row in list(csv.reader(io.StringIO(text)))[1:]:
        if len(row) >= 6 and row[5].strip():
            values[(int(row[2]), int(row[3]), int(row[4]))] = float(row[5])
    return values


def pairs():
    observed = {}
    with open(os.path.join(DATA, "obs", "observed-sunshine-cloud.csv"), encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if row["Cloud9am"] and row["Cloud3pm"]:
                y, m, d = (int(x) for x in row["Date"].split("-"))
                observed[(row["Location"], (y, m, d))] = (float(row["Cloud9am"]) + float(row["Cloud3pm"])) / 2
    result = {}
    for location, name, lat, z in STATIONS:
        points = []
        for date, rs in sorted(exposures(name).items()):
            oktas = observed.get((location, date))
            if oktas is not None:
                points.append((rs / clear_sky(lat, z, *date), oktas))
        result[location] = points
    return result


def kasten_czeplak(k, a, b):
    shortfall = max(0.0, 1 - k)
    return min(8.0, 8 * (shortfall / a) ** (1 / b))


def figures(estimates, observations):
    n = len(observations)
    me = sum(e - o for e, o in zip(estimates, observations)) / n
    rmse = math.sqrt(sum((e - o) ** 2 for e, o in zip(estimates, observations)) / n)
    mx, my = sum(estimates) / n, sum(observations) / n
    sxy = sum((e - mx) * (o - my) for e, o in zip(estimates, observations))
    sxx = sum((e - mx) ** 2 for e in estimates)
    syy = sum((o - my) ** 2 for o in observations)
    return math.sqrt(sxx * syy) and sxy / math.sqrt(sxx * syy), rmse, me


def nelder_mead(f, x0, step=0.1, iterations=400):
    simplex = [list(x0)] + [[x + (step if i == j else 0) for j, x in enumerate(x0)] for i in range(len(x0))]
    values = [f(p) for p in simplex]
    for _ in range(iterations):
        order = sorted(range(len(simplex)), key=lambda i: values[i])
        simplex, values = [simplex[i] for i in order], [values[i] for i in order]
        centre = [sum(p[j] for p in simplex[:-1]) / (len(simplex) - 1) for j in range(len(x0))]
        worst = simplex[-1]
        reflected = [c + (c - w) for c, w in zip(centre, worst)]
        fr = f(reflected)
        if fr < values[0]:
            expanded = [c + 2 * (c - w) for c, w in zip(centre, worst)]
            fe = f(expanded)
            simplex[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            simplex[-1], values[-1] = reflected, fr
        else:
            contracted = [c + 0.5 * (w - c) for c, w in zip(centre, worst)]
            fc = f(contracted)
            if fc < values[-1]:
                simplex[-1], values[-1] = contracted, fc
            else:
                best = simplex[0]
                simplex = [best] + [[b + 0.5 * (x - b) for b, x in zip(best, p)] for p in simplex[1:]]
                values = [values[0]] + [f(p) for p in simplex[1:]]
    return simplex[min(range(len(simplex)), key=lambda i: values[i])]


def fit_kasten_czeplak(points):
    def sse(p):
        a, b = p
        if a <= 0.05 or b <= 0.1:
            return float("inf")
        return sum((kasten_czeplak(k, a, b) - o) ** 2 for k, o in points)
    a, b = nelder_mead(sse, [0.75, 3.4])
    return round(a, 4), round(b, 4)


# The monotone curve: oktas at knots of k, linear between, flat beyond the ends.
KNOTS = [i / 20 for i in range(0, 25)]  # 0, 0.05, ..., 1.2


def fit_monotone(points):
    # Pool-adjacent-violators for a falling curve, then read at the knots.
    ordered = sorted(points)
    blocks = []  # [sum of oktas, count, lowest k, highest k]
    for k, o in ordered:
        blocks.append([o, 1, k, k])
        while len(blocks) > 1 and blocks[-2][0] / blocks[-2][1] < blocks[-1][0] / blocks[-1][1]:
            s, n, lo, hi = blocks.pop()
            blocks[-1][0] += s
            blocks[-1][1] += n
            blocks[-1][3] = hi
    xs = [(b[2] + b[3]) / 2 for b in blocks]
    ys = [b[0] / b[1] for b in blocks]
    return [round(interpolate(xs, ys, k), 3) for k in KNOTS]


def interpolate(xs, ys, x):
    if x <= xs[0]:
        return ys[0]
    if x >= xs[-1]:
        return ys[-1]
    lo, hi = 0, len(xs) - 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if xs[mid] <= x:
            lo = mid
        else:
            hi = mid
    t = (x - xs[lo]) / (xs[hi] - xs[lo]) if xs[hi] > xs[lo] else 0
    return ys[lo] + t * (ys[hi] - ys[lo])


def monotone(k, table):
    return interpolate(KNOTS, table, k)


def report(title, rows):
    print(title)
    for location, (r, rmse, me) in rows:
        print("  %-13s r %.3f  RMSE %.2f  mean error %+.2f" % (location, r, rmse, me))


def main():
    data = pairs()
    allpoints = [p for points in data.values() for p in points]
    print("days: " + ", ".join("%s %d" % (loc, len(p)) for loc, p in data.items()))

    def judge(estimate):
        rows = []
        for location, points in data.items():
            rows.append((location, figures([estimate(k) for k, _ in points], [o for _, o in points])))
        rows.append(("all", figures([estimate(k) for k, _ in allpoints], [o for _, o in allpoints])))
        return rows

    report("published Kasten-Czeplak (a 0.75, b 3.4)", judge(lambda k: kasten_czeplak(k, 0.75, 3.4)))
    fitters = {
        "Kasten-Czeplak fitted": (fit_kasten_czeplak, lambda k, c: kasten_czeplak(k, *c)),
        "monotone curve": (fit_monotone, monotone),
    }
    for name, (fit, apply) in fitters.items():
        whole = fit(allpoints)
        report(name + ", in sample", judge(lambda k: apply(k, whole)))
        rows, est_all, obs_all = [], [], []
        for location, points in data.items():
            rest = [p for loc, ps in data.items() if loc != location for p in ps]
            held = fit(rest)
            est = [apply(k, held) for k, _ in points]
            obs = [o for _, o in points]
            rows.append((location, figures(est, obs)))
            est_all += est
            obs_all += obs
        rows.append(("all", figures(est_all, obs_all)))
        report(name + ", left out", rows)
        print("  coefficients on all four: %s" % (whole,))


main()
