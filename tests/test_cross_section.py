"""Cross-sectional operators on both routes: root (per date group) and nested (inside expressions)."""

import math

import numpy as np
import pytest

from conftest import make_table

NAN = math.nan
INF = math.inf
EPS = 2.220446049250313e-16
KINDS = ["CSRank", "CSMean", "CSStd", "CSSkew", "CSKurt", "CSMedian", "CSZscore", "CSScale"]


def statistic(kind, vals, x):
    """The row-by-row definition over the gathered values (ascending symbol order)."""
    k = len(vals)
    if kind == "CSRank":
        ties = sum(abs(v - x) < EPS for v in vals)
        less = sum(v < x and not abs(v - x) < EPS for v in vals)
        return (less + (ties + 1) * 0.5) / k
    mean = sum(vals) / k
    if kind == "CSMean":
        return mean
    if kind in ("CSStd", "CSZscore"):
        if k < 2:
            return 0.0 if kind == "CSStd" else NAN
        sd = math.sqrt(sum((v - mean) ** 2 for v in vals) / (k - 1))
        if kind == "CSStd":
            return sd
        return NAN if sd < 1e-14 else (x - mean) / sd
    if kind == "CSMedian":
        s = sorted(vals)
        return s[k // 2] if k % 2 else (s[k // 2 - 1] + s[k // 2]) * 0.5
    if kind == "CSScale":
        total = sum(abs(v) for v in vals)
        return x * (1.0 / total) if total != 0 else NAN
    need = 3 if kind == "CSSkew" else 4
    if k < need:
        return NAN
    m2 = sum((v - mean) ** 2 for v in vals) / k
    if m2 <= 0:
        return NAN
    if kind == "CSSkew":
        return (sum((v - mean) ** 3 for v in vals) / k) / m2**1.5
    return (sum((v - mean) ** 4 for v in vals) / k) / (m2 * m2) - 3.0


def nested_reference(kind, symbols, days, x):
    """Output-ordered reference of the nested route (last row per instrument and date)."""
    order = sorted(range(len(x)), key=lambda i: (symbols[i].encode(), i))
    last = {}
    for i in order:
        last[(symbols[i], days[i])] = x[i]
    by_day = {}
    for (sym, day), v in sorted(last.items(), key=lambda kv: kv[0][0].encode()):
        if not math.isnan(v):
            by_day.setdefault(day, []).append(v)
    out = []
    for i in order:
        xi = x[i]
        vals = by_day.get(days[i], [])
        out.append(NAN if math.isnan(xi) or not vals else statistic(kind, vals, xi))
    return np.array(out)


def root_reference(kind, symbols, days, x):
    order = sorted(range(len(x)), key=lambda i: (symbols[i].encode(), i))
    xs = [x[i] for i in order]
    ds = [days[i] for i in order]
    out = list(xs)
    for day in set(ds):
        rows = [r for r in range(len(xs)) if ds[r] == day and not math.isnan(xs[r])]
        vals = [xs[r] for r in rows]
        k = len(vals)
        if not k:
            continue
        if kind == "CSRank":
            s = sorted(vals)
            res = []
            for v in vals:
                lo = s.index(v)
                hi = len(s) - s[::-1].index(v)
                res.append(((hi - lo + 1) * 0.5 + lo) / k)
        elif kind == "CSZscore":
            mean = sum(vals) / k
            var = sum((v - mean) ** 2 for v in vals) / (k - 1) if k >= 2 else NAN
            res = [(v - mean) / math.sqrt(var) if k >= 2 and var > 0 else NAN for v in vals]
        elif kind == "CSScale":
            total = sum(abs(v) for v in vals)
            res = [(1.0 / total) * v if total != 0 else NAN for v in vals]
        else:
            res = [statistic(kind, vals, 0.0)] * k
        for r, v in zip(rows, res):
            out[r] = v
    return np.array(out)


@pytest.fixture(scope="module")
def random_panel():
    """Six instruments over twelve days: missing rows, NaN, exact ties, one duplicated date."""
    rng = np.random.default_rng(3)
    symbols, days, x = [], [], []
    for sym in ["c", "A", "AB", "B", "a1", "Z"]:
        for day in range(12):
            if rng.random() < 0.15:
                continue
            symbols.append(sym)
            days.append(day)
            v = float(rng.choice([1.0, 2.0, 2.0, rng.normal()]))
            x.append(NAN if rng.random() < 0.1 else v)
    symbols.append("A")  # a second row for A on day 5
    days.append(5)
    x.append(7.5)
    perm = rng.permutation(len(x))
    return [symbols[i] for i in perm], [days[i] for i in perm], [x[i] for i in perm]


@pytest.mark.parametrize("kind", KINDS)
def test_root_and_nested_routes_match_their_definitions(run, random_panel, kind):
    symbols, days, x = random_panel
    table = make_table({"x": x}, symbols=symbols, days=days)
    root, nested = f"{kind}($x)", f"{kind}($x) * 1"
    out = run(table, [root, nested])
    np.testing.assert_allclose(out[root], root_reference(kind, symbols, days, x), rtol=1e-12,
                               atol=0, equal_nan=True)
    np.testing.assert_allclose(out[nested], nested_reference(kind, symbols, days, x), rtol=1e-12,
                               atol=0, equal_nan=True)


def test_ranks_of_wide_dates_match_their_definitions(run):
    """120 instruments a date (ranks then sort by radix): ties of -0 and +0, infinities, NaN."""
    rng = np.random.default_rng(8)
    symbols = [f"S{i:03d}" for i in range(120)] * 3
    days = [d for d in range(3) for _ in range(120)]
    x = [float(v) for v in rng.choice([-INF, -1.5, -0.0, 0.0, 0.25, 3.0, INF, NAN], len(symbols))]
    x += [2.0]  # a second row for one instrument on day 1
    symbols.append("S007")
    days.append(1)
    out = run(make_table({"x": x}, symbols=symbols, days=days), ["CSRank($x)", "CSRank($x) * 1"])
    np.testing.assert_allclose(out["CSRank($x)"], root_reference("CSRank", symbols, days, x),
                               rtol=1e-12, atol=0, equal_nan=True)
    np.testing.assert_allclose(out["CSRank($x) * 1"], nested_reference("CSRank", symbols, days, x),
                               rtol=1e-12, atol=0, equal_nan=True)


def test_nested_cross_section_inside_another(run, random_panel):
    symbols, days, x = random_panel
    table = make_table({"x": x}, symbols=symbols, days=days)
    inner = nested_reference("CSRank", symbols, days, x)
    order = sorted(range(len(x)), key=lambda i: (symbols[i].encode(), i))
    inner_in_input_order = np.empty(len(x))
    inner_in_input_order[order] = inner
    expected = nested_reference("CSZscore", symbols, days, list(inner_in_input_order))
    out = run(table, ["CSZscore(CSRank($x)) + 0"])["CSZscore(CSRank($x)) + 0"]
    np.testing.assert_allclose(out, expected, rtol=1e-12, equal_nan=True)


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("CSRank($x) * 1", [1.0, 1.0, 1.0, 1.0]),
        ("CSStd($x) * 1", [0.0, 0.0, 0.0, 0.0]),
        ("CSMean($x) * 1", [2.0, -1.0, NAN, 0.0]),
        ("CSMedian($x) * 1", [2.0, -1.0, NAN, 0.0]),
        ("CSZscore($x) * 1", [NAN] * 4),
        ("CSSkew($x) * 1", [NAN] * 4),
        ("CSScale($x, 2) * 1", [2.0, -2.0, NAN, NAN]),
        ("CSRank($x)", [1.0, 1.0, NAN, 1.0]),
        ("CSStd($x)", [0.0, 0.0, NAN, 0.0]),
    ],
)
def test_single_instrument(run, expr, expected):
    out = run(make_table({"x": [2.0, -1.0, NAN, 0.0]}), [expr])[expr]
    np.testing.assert_array_equal(out, expected)


def test_ties_within_tolerance_only_on_nested_route(run):
    x = [0.5, 0.5 + 2.0**-53, 0.5]
    table = make_table({"x": x}, symbols=["A", "B", "C"], days=[0, 0, 0])
    out = run(table, ["CSRank($x)", "CSRank($x) * 1"])
    # root: exact ties, A and C share positions 0..1; nested: all three tie at 2/3
    np.testing.assert_allclose(out["CSRank($x)"], [0.5, 1.0, 0.5])
    np.testing.assert_allclose(out["CSRank($x) * 1"], [2 / 3, 2 / 3, 2 / 3])
    assert (out["CSRank($x) * 1"] <= 1.0).all()


def test_two_equal_values_share_rank(run):
    table = make_table({"x": [3.0, 3.0]}, symbols=["A", "B"], days=[0, 0])
    out = run(table, ["CSRank($x)", "CSRank($x) * 1"])
    np.testing.assert_array_equal(out["CSRank($x)"], [0.75, 0.75])
    np.testing.assert_array_equal(out["CSRank($x) * 1"], [0.75, 0.75])


@pytest.mark.parametrize("expr", ["CSZscore($x)", "CSZscore($x) * 1", "CSSkew($x)", "CSKurt($x)"])
def test_constant_cross_section_is_nan(run, expr):
    table = make_table({"x": [4.0] * 5}, symbols=list("ABCDE"), days=[0] * 5)
    assert np.isnan(run(table, [expr])[expr]).all()


def test_scale_of_all_zero_date_is_nan(run):
    table = make_table({"x": [0.0, 0.0, 1.0, -3.0]}, symbols=["A", "B", "A", "B"], days=[0, 0, 1, 1])
    out = run(table, ["CSScale($x)", "CSScale($x, 2) + 0"])
    np.testing.assert_array_equal(out["CSScale($x)"], [NAN, 0.25, NAN, -0.75])
    np.testing.assert_array_equal(out["CSScale($x, 2) + 0"], [NAN, 0.5, NAN, -1.5])


def test_nan_fill_after_cross_section(run):
    table = make_table({"x": [1.0, NAN, 3.0]}, symbols=["A", "B", "C"], days=[0, 0, 0])
    out = run(table, ["CSRank($x)"], fill_na_value=0.5)["CSRank($x)"]
    np.testing.assert_array_equal(out, [0.5, 0.5, 1.0])


def test_failing_argument_leaves_nan(run):
    # A missing field fails the argument everywhere: the whole factor is NaN, others unaffected.
    table = make_table({"x": [1.0, 2.0]}, symbols=["A", "B"], days=[0, 0])
    out = run(table, ["CSRank($nope) + $x", "CSRank($x) + $x"])
    assert np.isnan(out["CSRank($nope) + $x"]).all()
    np.testing.assert_array_equal(out["CSRank($x) + $x"], [1.5, 3.0])


def test_calls_do_not_share_cross_sections(run):
    a = make_table({"x": [1.0, 2.0]}, symbols=["A", "B"], days=[0, 0])
    b = make_table({"x": [2.0, 1.0]}, symbols=["A", "B"], days=[0, 0])
    expr = "CSRank($x) * 1"
    np.testing.assert_array_equal(run(a, [expr])[expr], [0.5, 1.0])
    np.testing.assert_array_equal(run(b, [expr])[expr], [1.0, 0.5])


@pytest.mark.parametrize("kind", ["CSRank", "CSMean", "CSZscore", "CSScale"])
def test_nested_route_with_infinities(run, kind):
    x = [math.inf, -math.inf, 1.0, math.inf, NAN, 1.0 + 1e-16, -2.0]
    symbols = list("ABCDEFG")
    table = make_table({"x": x}, symbols=symbols, days=[0] * len(x))
    out = run(table, [f"{kind}($x) * 1"])[f"{kind}($x) * 1"]
    np.testing.assert_array_equal(out, nested_reference(kind, symbols, [0] * len(x), x))
