"""Rolling-window nodes: shifts, sums, extremes, variance, order statistics, moments, regression,
EMA, WMA, correlation; their edge rules, infinities leaving the window, and NumPy/pandas/SciPy
references on random series with NaN."""

import math

import numpy as np
import pandas as pd
import pytest
from scipy import stats

from conftest import compute, make_table

NAN = math.nan
INF = math.inf


def series(expr, x, y=None):
    """`expr` evaluated on one instrument whose column x (and y) holds the given values."""
    cols = {"x": x} if y is None else {"x": x, "y": y}
    return compute(make_table(cols), [expr])[expr]


def assert_same(actual, expected, rtol=0.0, atol=0.0):
    """Equal arrays with NaN matching NaN (and infinities of the same sign), within tolerance."""
    np.testing.assert_allclose(np.asarray(actual, float), np.asarray(expected, float),
                               rtol=rtol, atol=atol, equal_nan=True)


# ---------------------------------------------------------------------------------------------
# Hand-computed rules


@pytest.mark.parametrize(
    "expr, x, expected",
    [
        # shifts, either direction, beyond the series
        ("Ref($x, 1)", [1, 2, 3], [NAN, 1, 2]),
        ("Ref($x, -1)", [1, 2, 3], [2, 3, NAN]),
        ("Ref($x, 0)", [1, NAN, 3], [1, NAN, 3]),
        ("Ref($x, 5)", [1, 2, 3], [NAN, NAN, NAN]),
        ("Ref($x, -5)", [1, 2, 3], [NAN, NAN, NAN]),
        ("Delta($x, 2)", [1, 2, 4, NAN, 9], [NAN, NAN, 3, NAN, 5]),
        ("Delta($x, -1)", [1, 2, 4], [-1, -2, NAN]),
        # counting sums: partial windows, NaN skipped, empty windows
        ("Mean($x, 3)", [1, NAN, 3, 5], [1, 1, 2, 4]),
        ("Sum($x, 0)", [NAN, 2, NAN, 3], [NAN, 2, 2, 5]),
        ("Sum($x, 2)", [1, NAN, NAN, 4], [1, 1, NAN, 4]),
        ("Count($x, 2)", [NAN, NAN], [0, 0]),
        ("Count($x, 0)", [NAN, 1, NAN, 2], [0, 1, 1, 2]),
        # extremes: expanding repeats on NaN rows, windows forget
        ("Max($x, 0)", [NAN, 2, NAN, 1, 5], [NAN, 2, 2, 2, 5]),
        ("Min($x, 2)", [3, 1, NAN, NAN, 4], [3, 1, 1, NAN, 4]),
        ("Max($x, 3)", [5, 1, 1, 1, 0], [5, 5, 5, 1, 1]),
        # position of the extreme: earliest of equals; the first NaN row wins when present
        ("IdxMax($x, 3)", [1, 3, 3], [1, 2, 2]),
        ("IdxMax($x, 3)", [5, NAN, 7], [1, 2, 2]),
        ("IdxMax($x, 3)", [1, 3, 2, 0], [1, 2, 2, 1]),
        ("IdxMin($x, 2)", [2, 1, 1, NAN, NAN], [1, 2, 1, 2, NAN]),
        ("IdxMin($x, 0)", [4, 1, 2, 1], [1, 2, 2, 2]),
        # variance: window 2 uses the last two rows only; all-equal windows are exactly 0
        ("Std($x, 2)", [1, 3], [NAN, math.sqrt(2)]),
        ("Var($x, 2)", [1, NAN, 3, 6], [NAN, NAN, NAN, 4.5]),
        ("Var($x, 3)", [5, 5, 5], [NAN, 0, 0]),
        ("Var($x, 3)", [1e8, 1e8 + 1e-7], [NAN, 0]),
        ("Var($x, 0)", [1, 2, NAN, 3], [NAN, 0.5, 0.5, 1]),
        ("Std($x, 4)", [0.1, 0.1, 0.1, 0.1, 0.7], [NAN, 0, 0, 0, 0.3]),
        # order statistics: average rank of ties, quantile between closest ranks
        ("Rank($x, 3)", [1, 2, 2], [1, 1, 5 / 6]),
        ("Rank($x, 0)", [3, NAN, 1, 2], [1, NAN, 0.5, 2 / 3]),
        ("Med($x, 4)", [1, 2, 3, 4], [1, 1.5, 2, 2.5]),
        ("Med($x, 0)", [NAN, 4, NAN], [NAN, 4, 4]),
        ("Quantile($x, 3, 0)", [3, 1, 2, 5], [3, 1, 1, 1]),
        ("Quantile($x, 3, 1)", [3, 1, 2, 5], [3, 3, 3, 5]),
        ("Quantile($x, 4, 0.25)", [4, 3, 2, 1], [4, 3.25, 2.5, 1.75]),
        ("Quantile($x, 2, 0.5)", [-INF, 1, INF, -INF], [-INF, -INF, INF, NAN]),
        ("Quantile($x, 2, 0)", [-INF, 1, INF], [-INF, -INF, 1]),
        # moments: minimum counts, equal values, near-constant windows
        ("Skew($x, 0)", [1, 1, 1, 1], [NAN, NAN, 0, 0]),
        ("Kurt($x, 0)", [2, 2, 2, 2, 2], [NAN, NAN, NAN, -3, -3]),
        ("Skew($x, 3)", [0, 1e-8, 0, 1e-8], [NAN] * 4),
        ("Skew($x, 3)", [1, 2, 4, 4, 4], [NAN, NAN, 0.9352195295828235, -1.732050807568878, 0]),
        ("Rolling($x, 2, 'skew')", [1, 2, 4], [NAN] * 3),
        # mean absolute deviation from the mean
        ("Mad($x, 3)", [1, NAN, 4, 10], [0, 0, 1.5, 3]),
        # regression on time
        ("Slope($x, 0)", [2, 4, 6], [NAN, 2, 2]),
        ("Slope($x, 3)", [1, NAN, 5, 4], [NAN, NAN, 2, -1]),
        ("Rsquare($x, 3)", [1, 2, 4], [NAN, 1, 27 / 28]),
        ("Rsquare($x, 3)", [0, 1e-5, 2e-5, 8e-5], [NAN, NAN, NAN, 441 / 516]),
        ("Rsquare($x, 0)", [0, 1e-5, 2e-5], [NAN, 1, 1]),
        ("Resi($x, 3)", [1, 2, 4, NAN], [NAN, 0, 1 / 6, NAN]),
        # EMA: span, weight below 1, expanding span, NaN rows
        ("EMA($x, 3)", [1, NAN, 3], [1, 1, 2.6]),
        ("EMA($x, 0.5)", [1, 2, 3], [1, 5 / 3, 17 / 7]),
        ("EMA($x, 1)", [1, NAN, 3], [1, NAN, 3]),
        ("EMA($x, 0)", [4, 2], [4, 2.5]),
        ("EMA($x, 0)", [NAN, 1, NAN], [NAN, 1.0, 1.0]),  # weights of the valid rows only
        ("EMA($x, 0)", [2, NAN, 4], [2.0, 2.0, (0.5 * 0.5 * 2 + 4) / (0.25 + 1)]),
        # WMA: weights of the valid positions only
        ("WMA($x, 3)", [1, NAN, 3, 6], [1, 1, 2.5, 4.8]),
        ("WMA($x, 0)", [NAN, NAN, 2, 4], [NAN, NAN, 2, 22 / 7]),
        # constants and booleans are series too
        ("Mean(2, 3)", [NAN, NAN], [2, 2]),
        ("Sum($x > 0, 2)", [1, -1, 2, 3], [1, 1, 1, 2]),
        # Rolling maps onto the same kinds
        ("Rolling($x, 0, 'median')", [3, 1, 2], [3, 2, 2]),
        ("Rolling($x, 2, 'max')", [3, 1, 2], [3, 3, 2]),
        ("Rolling($x, 0.5, 'sum')", [1, 2, 3], [1, 5 / 3, 17 / 7]),
    ],
)
def test_rules(expr, x, expected):
    assert_same(series(expr, x), expected, rtol=1e-14)


@pytest.mark.parametrize(
    "expr, x, y, expected",
    [
        ("Corr($x, $y, 3)", [1, 2, 3, 4], [5, 5, 5, 5], [NAN] * 4),
        ("Corr($x, $y, 3)", [1, 2, 3, 4], [1, 1 + 1e-6, 1 + 2e-6, 1 + 3e-6], [NAN] * 4),
        ("Corr($x, $y, 3)", [1, 2, NAN, 4], [2, 4, 1, 5], [NAN, 1, 1, 1]),
        ("Corr($x, $y, 0)", [1, 2, 3, 1], [1, 2, 3, 3], [NAN, 1, 1, 5 / 11]),
        ("Cov($x, $y, 3)", [1, NAN, 3], [1, 2, NAN], [NAN, NAN, NAN]),
        ("Cov($x, $y, 2)", [1, 2, 4], [2, 6, 5], [NAN, 2, -1]),
    ],
)
def test_pair_rules(expr, x, y, expected):
    assert_same(series(expr, x, y), expected, rtol=1e-14)


def test_var_near_the_resolution_of_large_values():
    # Around 1e8 the mean of squares is ~1e16: a variance of 33 lies within 2^-46 of it and is
    # recomputed from the window (the running state has drifted by then), a variance of 3 lies
    # within 0.1 * 2^-46 and is rounding noise, hence 0.
    x = 1e8 + np.tile([0.0, 10.0, 0.0, 10.0, 0.0, 3.0, 0.0, 0.0], 40)
    expected = pd.Series(x - 1e8).rolling(3, min_periods=1).var().to_numpy().copy()
    expected[expected < 14] = 0.0
    expected[0] = NAN
    assert_same(series("Var($x, 3)", x), expected, rtol=3e-9)
    # Constant windows of large values are exactly 0.
    y = np.r_[1e12 + 0.5, np.full(5, 1e12), 7.0]
    assert_same(series("Std($x, 3)", y)[2:6], [0, 0, 0, 0])


@pytest.mark.parametrize("first", [NAN, 0.0])
def test_skew_and_kurt_keep_precision_far_from_zero(first):
    # Power sums of values near 1e6 would swamp the deviations: they work on values shifted by the
    # first finite value, and re-centred when the data has moved far from it (first = 0). The
    # reference sees the same values less 1e6 (exact), since its own mean of 1e6-sized values is
    # off in the last bits.
    rng = np.random.default_rng(11)
    x = np.r_[first, 1e6 + rng.normal(size=200)]
    for name, ref in [("Skew", stats.skew), ("Kurt", stats.kurtosis)]:
        got = series(f"{name}($x, 20)", x)
        want = [ref(w - 1e6, bias=False) for w in windows(x, 20)]
        assert_same(got[21:], want[21:], rtol=1e-9, atol=1e-11)


@pytest.mark.parametrize(
    "expr, reference",
    [
        ("Sum($x, 3)", lambda s, y: s.rolling(3).apply(np.sum, raw=True)),
        ("Var($x, 3)", lambda s, y: s.rolling(3).var()),
        ("Skew($x, 4)", lambda s, y: s.rolling(4).skew()),
        ("Kurt($x, 4)", lambda s, y: s.rolling(4).kurt()),
        ("Cov($x, $y, 3)", lambda s, y: s.rolling(3).cov(y)),
        ("Corr($x, $y, 3)", lambda s, y: s.rolling(3).corr(y)),
        ("Slope($x, 3)", lambda s, y: s.rolling(3).apply(lambda w: np.polyfit(range(3), w, 1)[0])),
    ],
)
def test_large_values_leave_no_trace(expr, reference):
    # Subtracting 1e12-sized terms from running sums leaves rounding errors far larger than the
    # small values that follow; such states are rebuilt from the window.
    x = np.r_[np.pi * 1e12, -np.e * 3e12, np.sqrt(2) * 1e12, np.tile([0.1, 10.3, 0.7, 3.3, 1.9], 6)]
    y = np.r_[2e12 / 3, 1e12 / 7, 5e11 / 9, np.tile([1.5, 0.2, 4.1, 1.0, 0.3], 6)]
    got = series(expr, x, y)
    assert_same(got[7:], reference(pd.Series(x), pd.Series(y)).to_numpy()[7:], rtol=1e-9, atol=1e-9)


def test_slope_stays_exact_far_into_a_long_series():
    # Time is counted inside the moving window, so row numbers near 6e4 cost no precision.
    rng = np.random.default_rng(5)
    t = np.arange(60_000.0)
    x = 50 + 0.25 * t + rng.normal(size=t.size)
    got = series("Slope($x, 10)", x)
    resi = series("Resi($x, 10)", x)
    for row in [9, 5_000, 47_777, 59_999]:
        fit = stats.linregress(t[row - 9:row + 1], x[row - 9:row + 1])
        assert got[row] == pytest.approx(fit.slope, rel=1e-10)
        assert resi[row] == pytest.approx(x[row] - fit.intercept - fit.slope * t[row], abs=1e-8)


# ---------------------------------------------------------------------------------------------
# Infinities: rows whose window holds one follow IEEE arithmetic; once it has left, the result is
# that of the window's own values


@pytest.mark.parametrize(
    "expr, x, expected",
    [
        ("Sum($x, 2)", [1, INF, 2, 3, -INF, INF, 4, 5], [1, INF, INF, 5, -INF, NAN, INF, 9]),
        ("Mean($x, 2)", [1, -INF, 2, 4], [1, -INF, -INF, 3]),
        ("Var($x, 3)", [1, INF, 2, 3, 4], [NAN, NAN, NAN, NAN, 1]),
        ("Std($x, 2)", [5, INF, 1, 3], [NAN, INF, INF, math.sqrt(2)]),
        ("Slope($x, 3)", [1, INF, 2, 4, 8], [NAN, NAN, NAN, NAN, 3]),
        ("Max($x, 2)", [INF, 1, 2], [INF, INF, 2]),
        # -inf is a value: the only valid one in a window is the maximum; a window of NaN is NaN
        ("Max($x, 2)", [-INF, NAN, NAN, -INF, 1], [-INF, -INF, NAN, -INF, 1]),
        ("Min($x, 3)", [INF, NAN, NAN, NAN, 2, INF], [INF, INF, INF, NAN, 2, 2]),
    ],
)
def test_infinity_rules(expr, x, expected):
    assert_same(series(expr, x), expected)


@pytest.mark.parametrize(
    "name",
    ["Sum", "Mean", "Var", "Std", "Skew", "Kurt", "Slope", "Rsquare", "Resi", "Corr", "Cov",
     "Max", "IdxMin", "Rank", "Med"],
)
def test_each_row_equals_its_window_alone(name):
    # Instrument k holds only the rows of row k's window; its last row is the fresh result.
    rng = np.random.default_rng(3)
    n, w = 160, 4
    x = rng.normal(size=n)
    x[rng.random(n) < 0.1] = NAN
    x[rng.choice(n, 10)] = INF
    x[rng.choice(n, 10)] = -INF
    y = rng.normal(size=n)
    y[rng.choice(n, 6)] = INF
    expr = f"{name}($x, $y, {w})" if name in ("Corr", "Cov") else f"{name}($x, {w})"
    full = series(expr, x, y)
    starts = [max(0, k - w + 1) for k in range(n)]
    rows = [r for k in range(n) for r in range(starts[k], k + 1)]
    symbols = [f"s{k:04d}" for k in range(n) for _ in range(starts[k], k + 1)]
    table = make_table({"x": x[rows], "y": y[rows]}, symbols=symbols, days=list(range(len(rows))))
    alone = compute(table, [expr])[expr]
    last = np.cumsum([k - s + 1 for k, s in enumerate(starts)]) - 1
    assert_same(full, alone[last], rtol=1e-9, atol=1e-12)


# ---------------------------------------------------------------------------------------------
# References on random series with NaN


def windows(x, w):
    """The window of every row: rows max(0, row - w + 1) .. row, or 0 .. row when w is 0."""
    return [x[(max(0, i - w + 1) if w else 0):i + 1] for i in range(len(x))]


def valid(a):
    return a[~np.isnan(a)]


def per_window(f, x, w, min_count=1):
    return np.array([f(valid(a)) if len(valid(a)) >= min_count else NAN for a in windows(x, w)])


def pandas_rolling(x, w):
    s = pd.Series(x)
    return s.rolling(w, min_periods=1) if w else s.expanding(min_periods=1)


def ref_rank(x, w):
    return np.array([NAN if np.isnan(a[-1]) else stats.rankdata(valid(a))[-1] / len(valid(a))
                     for a in windows(x, w)])


def ref_idx(x, w, arg):
    out = []
    for a in windows(x, w):
        if np.isnan(a).all():
            out.append(NAN)
        elif np.isnan(a).any():
            out.append(np.flatnonzero(np.isnan(a))[0] + 1)
        else:
            out.append(arg(a) + 1)
    return np.array(out, float)


def ref_wma(x, w):
    def one(a):
        p = np.arange(1, len(a) + 1)
        ok = ~np.isnan(a)
        return np.sum(p[ok] * a[ok]) / np.sum(p[ok]) if ok.any() else NAN
    return np.array([one(a) for a in windows(x, w)])


def ref_fit(x, w, part):
    out = []
    for i, a in enumerate(windows(x, w)):
        t = np.arange(len(a), dtype=float)
        ok = ~np.isnan(a)
        if ok.sum() < 2:
            out.append(NAN)
            continue
        fit = stats.linregress(t[ok], a[ok])
        out.append({"slope": fit.slope, "rsquare": fit.rvalue ** 2,
                    "resi": a[-1] - fit.intercept - fit.slope * t[-1]}[part])
    return np.array(out)


def ref_ema(x, span):
    if span == 0:
        out = []
        for i in range(len(x)):
            beta = i / (i + 2)
            weights = beta ** np.arange(i, -1, -1.0)
            ok = ~np.isnan(x[:i + 1])
            out.append(np.sum(weights[ok] * x[:i + 1][ok]) / weights[ok].sum() if ok.any() else NAN)
        return np.array(out)
    alpha = span if span < 1 else 2 / (span + 1)
    return pd.Series(x).ewm(alpha=alpha, adjust=True, ignore_na=False, min_periods=1).mean().to_numpy()


# (expression, reference(x, w), exact): exact where the arithmetic is the same, else a tolerance
# for the last bits.
SINGLE = [
    ("Sum", lambda x, w: pandas_rolling(x, w).sum().to_numpy(), False),
    ("Mean", lambda x, w: pandas_rolling(x, w).mean().to_numpy(), False),
    ("Count", lambda x, w: pandas_rolling(x, w).count().to_numpy(), True),
    ("Max", lambda x, w: pandas_rolling(x, w).max().to_numpy(), True),
    ("Min", lambda x, w: pandas_rolling(x, w).min().to_numpy(), True),
    ("Var", lambda x, w: pandas_rolling(x, w).var().to_numpy(), False),
    ("Std", lambda x, w: pandas_rolling(x, w).std().to_numpy(), False),
    ("Med", lambda x, w: pandas_rolling(x, w).median().to_numpy(), False),
    ("Rank", ref_rank, True),
    ("IdxMax", lambda x, w: ref_idx(x, w, np.argmax), True),
    ("IdxMin", lambda x, w: ref_idx(x, w, np.argmin), True),
    ("Rolling($x, {w}, 'skew')", lambda x, w: per_window(lambda a: stats.skew(a, bias=False), x, w, 3),
     False),
    ("Rolling($x, {w}, 'kurt')",
     lambda x, w: per_window(lambda a: stats.kurtosis(a, bias=False), x, w, 4), False),
    ("Mad", lambda x, w: per_window(lambda a: np.mean(np.abs(a - a.mean())), x, w), False),
    ("WMA", ref_wma, False),
    ("Slope", lambda x, w: ref_fit(x, w, "slope"), False),
    ("Rsquare", lambda x, w: ref_fit(x, w, "rsquare"), False),
    ("Resi", lambda x, w: ref_fit(x, w, "resi"), False),
]
WINDOWS = [0, 1, 2, 3, 10, 500]


@pytest.fixture(scope="module")
def random_xy():
    rng = np.random.default_rng(7)
    n = 300
    x = rng.normal(3, 2, n)
    x[rng.random(n) < 0.15] = NAN
    x[40:47] = NAN  # a gap longer than the small windows
    y = 0.5 * x + rng.normal(0, 1, n)
    y[rng.random(n) < 0.1] = NAN
    return x, y


@pytest.mark.parametrize("w", WINDOWS)
@pytest.mark.parametrize("name, ref, exact", SINGLE, ids=[s[0] for s in SINGLE])
def test_matches_reference(random_xy, name, ref, exact, w):
    x, _ = random_xy
    expr = name.format(w=w) if "(" in name else f"{name}($x, {w})"
    tol = {} if exact else {"rtol": 1e-9, "atol": 1e-9}
    assert_same(series(expr, x), ref(x, w), **tol)


@pytest.mark.parametrize("w", WINDOWS)
@pytest.mark.parametrize("q", [0.0, 0.3, 1.0])
def test_quantile_matches_pandas(random_xy, q, w):
    x, _ = random_xy
    assert_same(series(f"Quantile($x, {w}, {q})", x),
                pandas_rolling(x, w).quantile(q).to_numpy(), rtol=1e-15)


@pytest.mark.parametrize("w", [3, 5, 20, 40])
def test_order_statistics_with_ties_leaving(w):
    x = np.random.default_rng(5).choice([1.0, 2.0, 2.0, 3.0, NAN], 200)
    assert_same(series(f"Rank($x, {w})", x), ref_rank(x, w))
    assert_same(series(f"Quantile($x, {w}, 0.3)", x), pandas_rolling(x, w).quantile(0.3).to_numpy(),
                rtol=1e-15)


@pytest.mark.parametrize("expr", ["Rank($x, {w})", "Med($x, {w})", "Quantile($x, {w}, 0.3)"])
def test_order_statistics_agree_across_window_sizes(expr):
    """Windows up to 64 rows count positions, longer and expanding ones search a sorted array:
    over 60 rows of ties, NaN and infinities, every window covering all rows equals expanding."""
    x = np.random.default_rng(11).choice([-INF, 1.0, 2.0, 2.0, 3.0, INF, NAN], 60)
    expanding = series(expr.format(w=0), x)
    for w in (60, 64, 65):
        assert_same(series(expr.format(w=w), x), expanding)


@pytest.mark.parametrize("w", WINDOWS)
@pytest.mark.parametrize("name", ["Corr", "Cov"])
def test_pair_matches_pandas(random_xy, name, w):
    x, y = random_xy
    pair = ~(np.isnan(x) | np.isnan(y))
    xs, ys = pd.Series(np.where(pair, x, NAN)), pd.Series(np.where(pair, y, NAN))
    roll = pandas_rolling(xs, w)
    expected = (roll.corr(ys) if name == "Corr" else roll.cov(ys)).to_numpy()
    assert_same(series(f"{name}($x, $y, {w})", x, y), expected, rtol=1e-9, atol=1e-9)


@pytest.mark.parametrize("span", [0, 0.3, 3, 20])
def test_ema_matches_reference(random_xy, span):
    x, _ = random_xy
    assert_same(series(f"EMA($x, {span})", x), ref_ema(x, span), rtol=1e-12)


@pytest.mark.parametrize("shift", [-7, -1, 0, 1, 3, 299, 300])
def test_shifts_match_numpy(random_xy, shift):
    x, _ = random_xy
    shifted = pd.Series(x).shift(shift).to_numpy()
    assert_same(series(f"Ref($x, {shift})", x), shifted)
    assert_same(series(f"Delta($x, {shift})", x), x - shifted)


# ---------------------------------------------------------------------------------------------
# The node side: instruments, refused windows and lengths


def test_windows_restart_for_each_instrument():
    table = make_table({"x": [1.0, 10.0, 2.0, 20.0, 3.0, 30.0]}, symbols=["B", "A"] * 3,
                       days=[0, 0, 1, 1, 2, 2])
    out = compute(table, ["Sum($x, 2)", "Ref($x, 1)", "Corr($x, $x * $x, 0)"])
    assert_same(out["Sum($x, 2)"], [10, 30, 50, 1, 3, 5])
    assert_same(out["Ref($x, 1)"], [NAN, 10, 20, NAN, 1, 2])
    assert_same(out["Corr($x, $x * $x, 0)"][[2, 5]], [0.989743318610787] * 2, rtol=1e-12)


def test_negative_rolling_window_fails_only_that_factor():
    out = compute(make_table({"x": [1.0, 2.0, 3.0]}), ["Rolling($x, -3, 'mean')", "Mean($x, 3)"])
    assert np.isnan(out["Rolling($x, -3, 'mean')"]).all()
    assert_same(out["Mean($x, 3)"], [1, 1.5, 2])


def test_pair_of_unequal_lengths_fails_that_instrument():
    # ChangeInstrument brings B's three rows next to A's two.
    table = make_table({"x": [1.0, 2.0, 1.0, 2.0, 4.0]}, symbols=["A", "A", "B", "B", "B"],
                       days=[0, 1, 0, 1, 2])
    expr = "Cov($x, ChangeInstrument('B', $x), 2)"
    assert_same(compute(table, [expr])[expr], [NAN, NAN, NAN, 0.5, 2])


# ---------------------------------------------------------------------------------------------
# Several instruments: kernels may walk two instruments' series in lockstep; each must still get
# exactly the result it gets alone.

PANEL_EXPRS = ["Mean($x, 5)", "Sum($x, 3)", "Var($x, 4)", "Std($x, 0)", "Var($x, 2)",
               "Skew($x, 6)", "Kurt($x, 7)", "Slope($x, 5)", "Rsquare($x, 5)", "Resi($x, 0)",
               "Mean($x, 5) / Std($x, 8)", "Rolling($x, -2, 'mean')"]


def test_instruments_together_equal_instruments_alone():
    rng = np.random.default_rng(3)
    lengths = {"A": 40, "B": 25, "C": 33}  # unequal lengths, an odd count
    columns, symbols, days = [], [], []
    for sym, n in lengths.items():
        x = rng.normal(10, 3, n)
        x[rng.random(n) < 0.2] = NAN
        x[n // 2] = INF if sym == "B" else x[n // 2]
        columns.extend(x)
        symbols.extend([sym] * n)
        days.extend(range(n))
    together = compute(make_table({"x": columns}, symbols, days), PANEL_EXPRS)
    start = 0
    for sym, n in lengths.items():
        alone = compute(make_table({"x": columns[start:start + n]}), PANEL_EXPRS)
        for expr in PANEL_EXPRS:
            np.testing.assert_array_equal(together[expr][start:start + n], alone[expr],
                                          err_msg=f"{sym} {expr}")
        start += n
