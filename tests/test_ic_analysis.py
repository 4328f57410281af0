"""IC analysis: per-date metrics, quantile groups, summaries and segments, against hand-computed
cases and a plain NumPy/SciPy reference on a random panel."""

import math

import numpy as np
import pyarrow as pa
import pytest
from scipy import stats

from conftest import DAY_NS, make_table
from vorn_factor_rs import _vorn_factor_rs as native

NAN = math.nan
SQRT_252 = math.sqrt(252.0)

SUMMARY_KEYS = [
    "segment", "start_date", "end_date", "observation_count", "cross_section_count",
    "ic_mean", "rank_ic_mean", "ic_ir", "rank_ic_ir",
    "factor_annual_return", "factor_sharpe", "factor_annual_volatility",
    "factor_downside_volatility", "factor_max_drawdown", "long_max_drawdown",
    "long_short_max_drawdown", "long_annual_return", "long_sharpe",
    "benchmark_aggregate_return", "factor_aggregate_return", "long_short_aggregate_return",
    "excess_aggregate_return", "factor_rank_autocorr",
    "monotonicity_5", "monotonicity_8", "monotonicity_10",
]


def dates_table(per_date):
    """One date per entry (day 0, 1, ...), each a (factors, labels) pair; instrument i of a date
    is symbol S{i:02d}. A None value leaves that instrument's row out."""
    f, l, symbols, days = [], [], [], []
    for day, (factors, labels) in enumerate(per_date):
        for i, (x, y) in enumerate(zip(factors, labels)):
            if x is None:
                continue
            f.append(x)
            l.append(y)
            symbols.append(f"S{i:02d}")
            days.append(day)
    return make_table({"f": f, "l": l}, symbols=symbols, days=days)


def analyze(table, factor="f", label="l", **kwargs):
    return native._analyze_ic_arrow(table, factor, label, **kwargs)


def total(result):
    return result["summaries"][0]


def same(a, b):
    """Equality that treats NaN as equal to NaN, through dicts and lists."""
    if isinstance(a, dict):
        return isinstance(b, dict) and list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(map(same, a, b))
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


def pearson(a, b):
    a, b = np.asarray(a, float), np.asarray(b, float)
    if len(a) < 2:
        return NAN
    da, db = a - a.mean(), b - b.mean()
    d = math.sqrt((da * da).sum() * (db * db).sum())
    return float((da * db).sum() / d) if d > 0 else NAN


def average_ranks(values):
    """0-based average ranks of the non-NaN values; NaN stays NaN."""
    values = np.asarray(values, float)
    ranks = np.full(len(values), NAN)
    ok = ~np.isnan(values)
    ranks[ok] = stats.rankdata(values[ok]) - 1
    return ranks


def rank_corr(a, b):
    ra, rb = average_ranks(a), average_ranks(b)
    both = ~np.isnan(ra) & ~np.isnan(rb)
    return pearson(ra[both], rb[both])


def group_means(xs, ys, groups):
    """Mean label per quantile group of the valid pairs: interpolated edges at i*(m-1)/G, a value
    going to the group whose upper edge is the first edge it does not exceed."""
    order = np.argsort(xs, kind="stable")
    xs, ys = np.asarray(xs, float)[order], np.asarray(ys, float)[order]
    m = len(xs)
    if m == 0:
        return [NAN] * groups
    edges = []
    for i in range(groups + 1):
        p = (i * (m - 1)) / groups
        lo, hi = math.floor(p), min(math.ceil(p), m - 1)
        edges.append(xs[lo] if lo == hi else (p - lo) * xs[hi] + (1 - (p - lo)) * xs[lo])
    group = np.searchsorted(edges[1:groups], xs, side="left")
    return [float(ys[group == g].mean()) if (group == g).any() else NAN for g in range(groups)]


def reference_date(x, y, groups=5, winsor=0.0, dropna=False):
    """The per-date record of one bucket, or None for fewer than two pairs."""
    x, y = np.asarray(x, float), np.asarray(y, float)
    if dropna:
        keep = ~np.isnan(x) & ~np.isnan(y)
        x, y = x[keep], y[keep]
    if len(x) < 2:
        return None
    raw = x.copy()
    if 0 < winsor < 0.5 and (~np.isnan(x)).sum() >= 2:
        v = x[~np.isnan(x)]
        x = np.where(np.isnan(x), x, np.clip(x, np.quantile(v, winsor), np.quantile(v, 1 - winsor)))
    both = ~np.isnan(x) & ~np.isnan(y)
    g = max(groups, 2)
    means = group_means(x[both], y[both], g)
    sxx = (x[both] ** 2).sum()
    raw_both = ~np.isnan(raw) & ~np.isnan(y)
    return {
        "ic": pearson(x[both], y[both]),
        "rank_ic": rank_corr(x, y),
        "count": len(x),
        "benchmark": float(np.nanmean(y)) if (~np.isnan(y)).any() else NAN,
        "groups": means,
        "long_short": means[-1] - means[0],
        "factor_return": float((x[both] * y[both]).sum() / sxx) if len(x) >= 5 and sxx > 0 else 0.0,
        "monotonicity": {n: group_means(raw[raw_both], y[raw_both], n) for n in (5, 8, 10)},
    }


# --- expressions and evaluation ---------------------------------------------------------------

@pytest.fixture
def three_dates():
    return dates_table([([1.0, 2.0, 3.0], [0.1, 0.3, 0.2])] * 3)


@pytest.mark.parametrize("factor", ["f", "$f", "f * 2", "Abs($f)"])
def test_bare_names_read_fields(three_dates, factor):
    # A text without '$' and '(' gets a '$' in front, so "f * 2" reads as "$f * 2".
    assert analyze(three_dates, factor)["atomic"]["ic"] == pytest.approx([0.5] * 3)


def test_bare_name_rule_is_analysis_only(three_dates):
    with pytest.raises(native.VornFactorError):
        native._compute_arrow(three_dates, ["f"])
    # A text with a parenthesis is left alone: the bare `f` inside is no field.
    with pytest.raises(native.VornFactorError):
        analyze(three_dates, "Abs(f)")


@pytest.mark.parametrize(
    "factor, label, message",
    [
        ("Foo($f)", "Bar($l)", "unknown operator: Foo"),
        ("$f", "Bar($l)", "unknown operator: Bar"),
    ],
)
def test_compile_errors_factor_first(three_dates, factor, label, message):
    with pytest.raises(native.VornFactorError, match=f"^{message}$"):
        analyze(three_dates, factor, label)


def test_failing_expression_gives_nan_not_error(three_dates):
    result = analyze(three_dates, "$nope")
    assert all(math.isnan(v) for v in result["atomic"]["ic"])
    assert result["atomic"]["cross_section_count"] == [3, 3, 3]


def test_cs_zscore_root_uses_the_statistic_floor():
    # Day 0 spreads by a few ulps: the analysis zscore (deviation below 1e-14 gives NaN) drops it,
    # while the compute pipeline's sample z-score does not.
    tiny = [1.0, 1.0 + 2**-52, 1.0 + 2**-51]
    table = dates_table([(tiny, [0.1, 0.2, 0.3]), ([1.0, 2.0, 4.0], [0.1, 0.3, 0.2])])
    atomic = analyze(table, "CSZscore($f)")["atomic"]
    assert math.isnan(atomic["ic"][0]) and math.isnan(atomic["qret_g0"][0])
    assert atomic["ic"][1] == pytest.approx(pearson([1, 2, 4], [0.1, 0.3, 0.2]))
    computed = native._compute_arrow(table, ["CSZscore($f)"]).column(2).to_numpy()
    assert np.isfinite(computed).all()


# --- buckets and per-date metrics ---------------------------------------------------------------

def test_date_of_one_instrument_has_no_record():
    table = make_table({"f": [1.0, 2.0, 3.0, 4.0, 5.0], "l": [1.0, 2.0, 3.0, 4.0, 5.0]},
                       symbols=["A", "A", "A", "B", "B"], days=[0, 1, 2, 0, 2])
    atomic = analyze(table)["atomic"]
    assert atomic["dt"] == ["2024-01-01", "2024-01-03"]
    assert atomic["cross_section_count"] == [2, 2]


@pytest.mark.parametrize(
    "dropna, count, label_mean, ic, rank_ic",
    [
        # NaN rows stay in the bucket: the factor of a NaN-label row is still ranked.
        (False, 5, 0.3, pearson([1, 3, 4], [0.1, 0.3, 0.2]), pearson([0, 2, 3], [0, 2, 1])),
        (True, 3, 0.2, pearson([1, 3, 4], [0.1, 0.3, 0.2]), pearson([0, 1, 2], [0, 2, 1])),
    ],
)
def test_dropna(dropna, count, label_mean, ic, rank_ic):
    table = dates_table([([1.0, 2.0, 3.0, 4.0, NAN], [0.1, NAN, 0.3, 0.2, 0.6])])
    atomic = analyze(table, dropna=dropna)["atomic"]
    assert atomic["cross_section_count"] == [count]
    assert atomic["benchmark"] == pytest.approx([label_mean])
    assert atomic["ic"] == pytest.approx([ic])
    assert atomic["rank_ic"] == pytest.approx([rank_ic])


@pytest.mark.parametrize(
    "factors, labels, ic",
    [([1.0, 2.0], [1.0, 3.0], 1.0), ([1.0, 2.0], [3.0, 1.0], -1.0), ([2.0, 2.0], [1.0, 3.0], NAN)],
)
def test_two_pairs(factors, labels, ic):
    atomic = analyze(dates_table([(factors, labels)]))["atomic"]
    assert same(atomic["ic"], [ic]) and same(atomic["rank_ic"], [ic])


def test_intraday_rows_are_separate_dates():
    base = int(np.datetime64("2024-03-05", "ns").astype(np.int64))
    noon = base + DAY_NS // 2
    table = pa.table({
        "dt": pa.array([base, noon, base, noon], pa.timestamp("ns")),
        "symbol": ["A", "A", "B", "B"],
        "f": [1.0, 2.0, 2.0, 1.0],
        "l": [1.0, 1.0, 2.0, 2.0],
    })
    atomic = analyze(table)["atomic"]
    assert atomic["dt"] == ["2024-03-05", "2024-03-05"]
    assert atomic["ic"] == pytest.approx([1.0, -1.0])


def test_dates_before_1970_are_formatted():
    table = pa.table({
        "dt": pa.array([-DAY_NS, -DAY_NS], pa.timestamp("ns")),
        "symbol": ["A", "B"], "f": [1.0, 2.0], "l": [1.0, 2.0],
    })
    result = analyze(table)
    assert result["atomic"]["dt"] == ["1969-12-31"]
    assert total(result)["start_date"] == "1969-12-31"


def test_atomic_keys_and_types(three_dates):
    atomic = analyze(three_dates, groups=3)["atomic"]
    assert list(atomic) == ["dt", "ic", "rank_ic", "cross_section_count", "benchmark",
                            "qret_g0", "qret_g1", "qret_g2", "q_long_short"]
    assert all(type(v) is str for v in atomic["dt"])
    assert all(type(v) is int for v in atomic["cross_section_count"])
    for key in ["ic", "rank_ic", "benchmark", "qret_g0", "q_long_short"]:
        assert all(type(v) is float for v in atomic[key])


def test_ten_distinct_factors_fill_five_groups_by_two():
    rng = np.random.default_rng(3)
    factors = rng.permutation(10).astype(float)
    labels = rng.normal(size=10)
    atomic = analyze(dates_table([(factors.tolist(), labels.tolist())]))["atomic"]
    by_factor = labels[np.argsort(factors)]
    for g in range(5):
        assert atomic[f"qret_g{g}"] == pytest.approx([by_factor[2 * g: 2 * g + 2].mean()])
    assert atomic["q_long_short"] == pytest.approx([by_factor[8:].mean() - by_factor[:2].mean()])


@pytest.mark.parametrize(
    "factors, groups, expected",
    [
        # equal factor values share a group: all in group 0
        ([2.0, 2.0, 2.0, 2.0], 5, [2.5, NAN, NAN, NAN, NAN]),
        # edge e_1 = sorted x[2] = 2: every 2 goes below it
        ([1.0, 2.0, 2.0, 2.0, 3.0], 2, [2.5, 5.0]),
        # groups 0 and 1 still form two groups
        ([1.0, 2.0, 3.0, 4.0], 0, [1.5, 3.5]),
        ([1.0, 2.0, 3.0, 4.0], 1, [1.5, 3.5]),
    ],
)
def test_quantile_group_edges(factors, groups, expected):
    labels = [float(i + 1) for i in range(len(factors))]
    atomic = analyze(dates_table([(factors, labels)]), groups=groups)["atomic"]
    keys = [k for k in atomic if k.startswith("qret_g")]
    assert keys == [f"qret_g{g}" for g in range(len(expected))]
    assert same([atomic[k][0] for k in keys], expected)
    assert same(atomic["q_long_short"], [expected[-1] - expected[0]])


@pytest.fixture
def outlier_date():
    factors = [float(v) for v in range(11)] + [100.0]
    labels = [math.sin(i) for i in range(12)]
    return dates_table([(factors, labels), (factors[::-1], labels)])


@pytest.mark.parametrize("winsor", [0.0, 0.5, 0.7, -0.1, NAN])
def test_winsor_outside_open_range_changes_nothing(outlier_date, winsor):
    assert same(analyze(outlier_date, winsor=winsor), analyze(outlier_date))


def test_winsor_clamps_to_interpolated_quantiles(outlier_date):
    # 12 values: bounds at positions 1.1 and 9.9, i.e. 1.1 and 9.9; clamping creates ties.
    result = analyze(outlier_date, winsor=0.1)
    factors = np.array([float(v) for v in range(11)] + [100.0])
    labels = np.array([math.sin(i) for i in range(12)])
    clamped = np.clip(factors, 1.1, 9.9)
    expected = reference_date(factors, labels, winsor=0.1)
    atomic = result["atomic"]
    assert atomic["ic"][0] == pytest.approx(pearson(clamped, labels))
    assert atomic["rank_ic"][0] == pytest.approx(stats.spearmanr(clamped, labels).statistic)
    assert atomic["rank_ic"][0] != pytest.approx(analyze(outlier_date)["atomic"]["rank_ic"][0])
    assert [atomic[f"qret_g{g}"][0] for g in range(5)] == pytest.approx(expected["groups"])
    # Monotonicity groups keep the raw factor.
    plain = total(analyze(outlier_date))
    for key in ["monotonicity_5", "monotonicity_8", "monotonicity_10"]:
        assert total(result)[key] == plain[key]


@pytest.mark.parametrize(
    "kwargs",
    [{"norm": "bogus"}, {"norm": "standard"}, {"norm": "robust"}, {"by_date": False},
     {"workers": 7}, {"cs_zscore": True}, {"norm_q": 0.3}],
)
def test_stored_options_change_nothing(outlier_date, kwargs):
    assert same(analyze(outlier_date, **kwargs), analyze(outlier_date))


# --- random panel against the reference ---------------------------------------------------------

def random_panel(instruments=30, days=40, seed=11):
    rng = np.random.default_rng(seed)
    n = instruments * days
    f = np.round(rng.normal(size=n), 1)  # ties
    l = rng.normal(0.0, 0.02, size=n)
    f[rng.random(n) < 0.1] = NAN
    l[rng.random(n) < 0.1] = NAN
    symbols = np.repeat([f"S{i:02d}" for i in range(instruments)], days)
    day = np.tile(np.arange(days), instruments)
    keep = rng.random(n) >= 0.1
    return make_table({"f": f[keep], "l": l[keep]}, symbols=symbols[keep].tolist(),
                      days=day[keep].tolist())


def reference_records(table, **kwargs):
    df = table.to_pandas().sort_values(["dt", "symbol"], kind="stable")
    out = {}
    for dt, date in df.groupby("dt", sort=True):
        record = reference_date(date["f"].to_numpy(), date["l"].to_numpy(), **kwargs)
        if record is not None:
            out[str(dt.date())] = record
    return out


@pytest.fixture(scope="module")
def panel():
    return random_panel()


@pytest.mark.parametrize(
    "options",
    [{}, {"dropna": True}, {"winsor": 0.1}, {"groups": 3, "dropna": True, "winsor": 0.25}],
)
def test_random_panel_matches_reference(panel, options):
    atomic = analyze(panel, **options)["atomic"]
    expected = reference_records(panel, **options)
    assert atomic["dt"] == list(expected)
    records = list(expected.values())
    assert atomic["cross_section_count"] == [r["count"] for r in records]
    for key, ref_key in [("ic", "ic"), ("rank_ic", "rank_ic"), ("benchmark", "benchmark"),
                         ("q_long_short", "long_short")]:
        np.testing.assert_allclose(atomic[key], [r[ref_key] for r in records], rtol=1e-12,
                                   atol=1e-14, err_msg=key)
    for g in range(max(options.get("groups", 5), 2)):
        np.testing.assert_allclose(atomic[f"qret_g{g}"], [r["groups"][g] for r in records],
                                   rtol=1e-12, atol=1e-14, err_msg=f"group {g}")


def drawdown(returns):
    total, peak, worst = 0.0, 1.0, 0.0
    for r in returns:
        if math.isnan(r):
            continue
        total += r
        peak = max(peak, 1.0 + total)
        if peak > 0:
            worst = max(worst, (peak - 1.0 - total) / peak)
    return worst


def mean_std(values):
    v = np.asarray(values, float)
    v = v[~np.isnan(v)]
    return (v.mean() if len(v) else NAN), (v.std(ddof=1) if len(v) >= 2 else NAN)


def reference_autocorr(table):
    df = table.to_pandas()
    df = df[~df["f"].isna()]
    by_date = [dict(zip(d["symbol"], d["f"])) for _, d in df.groupby("dt", sort=True)]
    kept = []
    for prev, cur in zip(by_date, by_date[1:]):
        common = sorted(set(prev) & set(cur))
        if len(common) >= 2:
            value = rank_corr([prev[s] for s in common], [cur[s] for s in common])
            if not math.isnan(value):
                kept.append(value)
    return float(np.mean(kept)) if kept else NAN


def reference_monotonicity(records, n):
    acc = np.zeros(n)
    added = False
    for r in records:
        for g, m in enumerate(r["monotonicity"][n]):
            if not math.isnan(m):
                acc[g] += m
                added = True
    return rank_corr(np.arange(n), acc) if added else 0.0


@pytest.mark.parametrize("dropna", [False, True])
def test_random_panel_summary_matches_reference(panel, dropna):
    ann, groups = 12.0, 4
    result = analyze(panel, ann_factor=ann, groups=groups, winsor=0.05, dropna=dropna)
    records = list(reference_records(panel, groups=groups, winsor=0.05, dropna=dropna).values())
    s = total(result)
    fr = [r["factor_return"] for r in records]
    long_leg = [r["groups"][groups - 1] for r in records]
    ls = [r["long_short"] for r in records]
    bench = [r["benchmark"] for r in records]
    mu, sigma = mean_std(fr)
    mu_l, sigma_l = mean_std(long_leg)
    ic_mu, ic_sd = mean_std([r["ic"] for r in records])
    losses = np.array([v for v in fr if v < 0])
    expected = {
        "observation_count": len(records),
        "cross_section_count": sum(r["count"] for r in records),
        "ic_mean": ic_mu,
        "ic_ir": ic_mu / ic_sd,
        "rank_ic_mean": mean_std([r["rank_ic"] for r in records])[0],
        "factor_annual_return": ann * mu,
        "factor_sharpe": mu / (sigma + 1e-8) * math.sqrt(ann),
        "factor_annual_volatility": sigma * math.sqrt(ann),
        "factor_downside_volatility": losses.std(ddof=1) * math.sqrt(ann),
        "factor_max_drawdown": drawdown(fr),
        "long_max_drawdown": drawdown(long_leg),
        "long_short_max_drawdown": drawdown(ls),
        "long_annual_return": ann * mu_l,
        "long_sharpe": math.sqrt(ann) * mu_l / (sigma_l + 1e-8),
        "benchmark_aggregate_return": np.nansum(bench),
        "factor_aggregate_return": np.nansum(fr),
        "long_short_aggregate_return": np.nansum(ls),
        "excess_aggregate_return": np.nansum(np.subtract(fr, bench)),
        "factor_rank_autocorr": reference_autocorr(panel),
        **{f"monotonicity_{n}": reference_monotonicity(records, n) for n in (5, 8, 10)},
        **{f"qaggret_g{g}": np.nansum([r["groups"][g] for r in records]) for g in range(groups)},
    }
    assert list(s) == SUMMARY_KEYS + [f"qaggret_g{g}" for g in range(groups)]
    for key, value in expected.items():
        assert s[key] == pytest.approx(value, rel=1e-10, abs=1e-13), key


def test_rank_autocorr_spans_dates_without_factor():
    # Dates 20..59 have no factor at all: the date before the gap pairs with the one after it,
    # wherever the work was split.
    table = random_panel(instruments=12, days=100, seed=8)
    ns = table.column("dt").cast(pa.int64()).to_numpy()
    day = (ns - ns.min()) // DAY_NS
    f = table.column("f").to_numpy(zero_copy_only=False).copy()
    f[(day >= 20) & (day < 60)] = NAN
    table = table.set_column(table.schema.get_field_index("f"), "f", pa.array(f))
    s = total(analyze(table))
    assert s["factor_rank_autocorr"] == pytest.approx(reference_autocorr(table), rel=1e-12)


def test_results_do_not_depend_on_scheduling():
    table = random_panel(instruments=40, days=300, seed=5)
    first = analyze(table, segments={"a": ["2024-02-01", "2024-06-01"]})
    for _ in range(3):
        assert same(analyze(table, segments={"a": ["2024-02-01", "2024-06-01"]}), first)


# --- summaries ------------------------------------------------------------------------------------

def check_summary_types(summary):
    for key, value in summary.items():
        if key == "segment":
            assert type(value) is str
        elif key in ("start_date", "end_date"):
            assert value is None or type(value) is str
        elif key in ("observation_count", "cross_section_count"):
            assert type(value) is int
        else:
            assert type(value) is float, key


def returns_table(returns):
    """Dates whose factor return is exactly the given value: factor [1, 0, 0, 0, 0], label r on
    the first instrument."""
    return dates_table([([1.0, 0.0, 0.0, 0.0, 0.0], [r, 0.0, 0.0, 0.0, 0.0]) for r in returns])


@pytest.mark.parametrize(
    "returns, drawdown_, downside, aggregate",
    [
        ([0.1, -0.2, 0.1], (1.1 - 0.9) / 1.1, 0.0, 0.0),
        ([-0.1, -0.3, 0.2], 0.4, math.sqrt(0.02) * SQRT_252, -0.2),
        ([0.1, 0.2], 0.0, 0.0, 0.3),
    ],
)
def test_factor_return_measures(returns, drawdown_, downside, aggregate):
    s = total(analyze(returns_table(returns)))
    assert s["factor_max_drawdown"] == pytest.approx(drawdown_)
    assert s["factor_downside_volatility"] == pytest.approx(downside)
    assert s["factor_aggregate_return"] == pytest.approx(aggregate, abs=1e-15)
    mu, sigma = np.mean(returns), np.std(returns, ddof=1)
    assert s["factor_sharpe"] == pytest.approx(mu / (sigma + 1e-8) * SQRT_252)
    assert s["factor_annual_volatility"] == pytest.approx(sigma * SQRT_252)


@pytest.mark.parametrize(
    "factors, dropna, factor_return",
    [
        # five rows make a factor return, over the pairs that have both values
        ([1.0, 2.0, 0.0, 0.0, NAN], False, (1 * 0.3 + 2 * 0.1) / 5),
        ([1.0, 2.0, 0.0, 0.0, NAN], True, 0.0),  # four rows left
        ([0.0, 0.0, 0.0, 0.0, 0.0], False, 0.0),  # no spread
    ],
)
def test_factor_return_needs_five_rows(factors, dropna, factor_return):
    table = dates_table([(factors, [0.3, 0.1, 0.2, 0.4, 0.5])] * 2)
    s = total(analyze(table, dropna=dropna))
    assert s["factor_aggregate_return"] == pytest.approx(2 * factor_return)


def test_constant_factor_return():
    s = total(analyze(returns_table([0.01, 0.01])))
    assert s["factor_annual_return"] == pytest.approx(2.52)
    assert s["factor_annual_volatility"] == 0.0
    assert s["factor_sharpe"] == pytest.approx(0.01 / 1e-8 * SQRT_252)


def test_single_selected_date():
    s = total(analyze(returns_table([0.05])))
    assert s["observation_count"] == 1
    assert math.isnan(s["ic_ir"]) and math.isnan(s["rank_ic_ir"])
    assert s["factor_sharpe"] == 0.0 and s["factor_annual_volatility"] == 0.0
    assert s["factor_annual_return"] == pytest.approx(252 * 0.05)


@pytest.mark.parametrize(
    "groups, qagg_keys, long_annual",
    [(0, 2, 0.0), (1, 2, 252 * 1.5), (2, 2, 252 * 3.5), (3, 3, 252 * 4.0)],
)
def test_long_leg_and_group_aggregates(groups, qagg_keys, long_annual):
    s = total(analyze(dates_table([([1.0, 2.0, 3.0, 4.0], [1.0, 2.0, 3.0, 4.0])]), groups=groups))
    assert [k for k in s if k.startswith("qaggret_g")] == [f"qaggret_g{g}" for g in range(qagg_keys)]
    assert s["long_annual_return"] == pytest.approx(long_annual)
    if groups == 0:
        assert s["long_sharpe"] == 0.0 and s["long_max_drawdown"] == 0.0


@pytest.mark.parametrize("label, sign", [(1.0, -1), (-1.0, 1), (0.0, 0)])
def test_monotonicity_of_a_constant_factor(label, sign):
    # Every pair lands in group 0, so only the first accumulator moves.
    labels = [label, 2 * label, -label, label, 0.0]
    s = total(analyze(dates_table([([3.0] * 5, labels)] * 2)))
    for n in (5, 8, 10):
        value = s[f"monotonicity_{n}"]
        assert math.isnan(value) if sign == 0 else np.sign(value) == sign


def test_monotonicity_of_a_perfect_factor():
    values = [float(v) for v in range(40)]
    s = total(analyze(dates_table([(values, values)] * 3)))
    assert [s[f"monotonicity_{n}"] for n in (5, 8, 10)] == pytest.approx([1.0, 1.0, 1.0])


def test_factor_rank_autocorr():
    table = dates_table([
        ([1.0, 2.0, 3.0], [0.0] * 3),
        ([1.0, 2.0, 3.0], [0.0] * 3),  # same order: +1
        ([3.0, NAN, 1.0, 0.0], [0.0] * 4),  # common S00, S02 (S01 is NaN), reversed: -1
        ([5.0, 1.0, None, 2.0], [0.0] * 4),  # common S00, S03, same order: +1
        ([None, 1.0, 2.0], [0.0] * 3),  # common S01 only: skipped
    ])
    result = analyze(table, segments={
        "days_0_1": [None, "2024-01-03"],
        "days_1_2": ["2024-01-02", "2024-01-04"],
        "day_1": ["2024-01-02", "2024-01-03"],
    })
    values = [s["factor_rank_autocorr"] for s in result["summaries"]]
    assert values[0] == pytest.approx(1 / 3)
    assert values[1:3] == [1.0, -1.0] and math.isnan(values[3])


# --- segments ---------------------------------------------------------------------------------------

@pytest.fixture
def daily():
    return dates_table([([1.0, 2.0, 3.0], [0.1 * d, 0.3, 0.2]) for d in range(3)])


@pytest.mark.parametrize(
    "bounds, count, start, end",
    [
        (["2024-01-01", "2024-01-03"], 2, "2024-01-01", "2024-01-02"),  # end exclusive
        (("2024-01-02 00:00:00", None), 2, "2024-01-02", "2024-01-03"),
        (["2024-01-02 00:00:01"], 1, "2024-01-03", "2024-01-03"),
        (["2024/01/02", "2024-01-02"], 1, "2024-01-01", "2024-01-01"),  # unreadable start: open
        (["2024-01-02T00:00:00", "2024-02-30"], 3, "2024-01-01", "2024-01-03"),
        (["2024-01-02", None, "ignored"], 2, "2024-01-02", "2024-01-03"),
    ],
)
def test_segment_bounds(daily, bounds, count, start, end):
    s = analyze(daily, segments={"seg": bounds})["summaries"][1]
    assert (s["segment"], s["observation_count"]) == ("seg", count)
    assert (s["start_date"], s["end_date"]) == (start, end)
    assert s["cross_section_count"] == 3 * count


@pytest.mark.parametrize("bounds", [[None, None], [], ("garbage",)])
def test_open_segment_equals_total(daily, bounds):
    result = analyze(daily, segments={"all": bounds})
    total_summary, segment = result["summaries"]
    assert total_summary["segment"] == "total_summary" and segment["segment"] == "all"
    assert same({**segment, "segment": "total_summary"}, total_summary)


@pytest.mark.parametrize("groups", [0, 1, 3])
@pytest.mark.parametrize("bounds", [["2030-01-01", None], ["2024-01-03", "2024-01-01"]])
def test_empty_segment_defaults(daily, bounds, groups):
    s = analyze(daily, groups=groups, segments={"none": bounds})["summaries"][1]
    check_summary_types(s)
    assert list(s) == SUMMARY_KEYS + [f"qaggret_g{g}" for g in range(groups)]
    assert (s["start_date"], s["end_date"]) == (None, None)
    assert (s["observation_count"], s["cross_section_count"]) == (0, 0)
    assert s["factor_annual_volatility"] == 0.0 and s["factor_downside_volatility"] == 0.0
    assert [s[f"monotonicity_{n}"] for n in (5, 8, 10)] == [0.0, 0.0, 0.0]
    others = set(SUMMARY_KEYS[5:]) - {"factor_annual_volatility", "factor_downside_volatility",
                                      "monotonicity_5", "monotonicity_8", "monotonicity_10"}
    others |= {k for k in s if k.startswith("qaggret_g")}
    assert all(math.isnan(s[k]) for k in others)


def test_summaries_follow_segment_order(daily):
    result = analyze(daily, segments={"b": ["2024-01-02"], "a": [None, "2024-01-02"]})
    assert [s["segment"] for s in result["summaries"]] == ["total_summary", "b", "a"]
    for summary in result["summaries"]:
        check_summary_types(summary)
    assert list(result) == ["atomic", "summaries"]


@pytest.mark.parametrize(
    "segments, message",
    [
        ({"a": "2024-01-01"}, "Can't extract `str` to `Vec`"),
        ({"ok": [None], "a": "2024-01-01"}, "Can't extract `str` to `Vec`"),
        ({1: [None, None]}, None),
        ({"a": 5}, None),
        ({"a": {"start": "2024-01-01"}}, None),
        ({"a": [1, None]}, None),
        ({"a": [None, 2.0]}, None),
    ],
)
def test_segment_type_errors(daily, segments, message):
    with pytest.raises(TypeError) as info:
        analyze(daily, segments=segments)
    assert not str(info.value).startswith("argument")
    if message is not None:
        assert str(info.value) == message
