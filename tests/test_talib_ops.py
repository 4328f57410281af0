"""TA-Lib operators against the official `talib` package; their parameter, error and cache rules.

The oracle series carry no NaN: the talib wrapper drops leading NaN rows before calling the C
library (which moves every seed), while our operators pass NaN through, so only NaN-free inputs
compare like for like.
"""

import numpy as np
import pytest
import talib

from conftest import compute, make_table
from vorn_factor_rs import _vorn_factor_rs as native

SERIES = {
    "x": ("close",),
    "xy": ("close", "y"),
    "cv": ("close", "vol"),
    "hlcv": ("high", "low", "close", "vol"),
    "ohlc": ("open", "high", "low", "close"),
    "hlc": ("high", "low", "close"),
    "hl": ("high", "low"),
}

# Moving-average types of the smoothings: EMA / WMA, KAMA / T3, MAMA / TRIMA.
STOCH_SETS = [(14, 3, 1, 5, 2), (9, 5, 6, 4, 8), (5, 4, 7, 3, 5)]

# operator, inputs, defaults, further parameter sets, talib function, output index, extra talib args
ORACLE = [
    ("TSMom", "x", (10,), [(1,), (25,)], "MOM", None, ()),
    ("TSRoc", "x", (10,), [(1,), (25,)], "ROC", None, ()),
    ("TSRocP", "x", (10,), [(1,), (25,)], "ROCP", None, ()),
    ("TSRocR", "x", (10,), [(1,), (25,)], "ROCR", None, ()),
    ("TSRsi", "x", (14,), [(2,), (30,)], "RSI", None, ()),
    ("TSCmo", "x", (14,), [(2,), (30,)], "CMO", None, ()),
    ("TSTrix", "x", (30,), [(2,), (9,)], "TRIX", None, ()),
    ("TSApo", "x", (12, 26), [(26, 12), (3, 7)], "APO", None, (0,)),
    ("TSPpo", "x", (12, 26), [(5, 20), (20, 5)], "PPO", None, (0,)),
    ("TSMacd", "x", (12, 26, 9), [(26, 12, 9), (5, 9, 3), (12, 26, 1)], "MACD", 0, ()),
    ("TSMacdSig", "x", (12, 26, 9), [(26, 12, 9), (5, 9, 3), (12, 26, 1)], "MACD", 1, ()),
    ("TSMacdHist", "x", (12, 26, 9), [(26, 12, 9), (5, 9, 3), (12, 26, 1)], "MACD", 2, ()),
    ("TSDema", "x", (30,), [(1,), (5,)], "DEMA", None, ()),
    ("TSTema", "x", (30,), [(1,), (5,)], "TEMA", None, ()),
    ("TSTrima", "x", (30,), [(4,), (7,)], "TRIMA", None, ()),
    ("TSKama", "x", (30,), [(3,), (10,)], "KAMA", None, ()),
    ("TSTaWma", "x", (30,), [(1,), (7,)], "WMA", None, ()),
    ("TSMama", "x", (0.5, 0.05), [(0.3, 0.1), (0.99, 0.01)], "MAMA", 0, ()),
    ("TSFama", "x", (0.5, 0.05), [(0.3, 0.1), (0.99, 0.01)], "MAMA", 1, ()),
    ("TSMidPoint", "x", (14,), [(2,), (30,)], "MIDPOINT", None, ()),
    ("TSBbUp", "x", (5, 2.0, 2.0), [(20, 1.5, 2.5), (10, -1.0, 0.5)], "BBANDS", 0, (0,)),
    ("TSBbMid", "x", (5, 2.0, 2.0), [(20, 1.5, 2.5), (10, -1.0, 0.5)], "BBANDS", 1, (0,)),
    ("TSBbLow", "x", (5, 2.0, 2.0), [(20, 1.5, 2.5), (10, -1.0, 0.5)], "BBANDS", 2, (0,)),
    ("TSStdDev", "x", (5, 1.0), [(20, 2.0), (2, 1.0)], "STDDEV", None, ()),
    ("TSTaVar", "x", (5,), [(20,), (2,)], "VAR", None, ()),
    ("TSLinReg", "x", (14,), [(2,), (30,)], "LINEARREG", None, ()),
    ("TSLinRegSlope", "x", (14,), [(2,), (30,)], "LINEARREG_SLOPE", None, ()),
    ("TSLinRegInt", "x", (14,), [(2,), (30,)], "LINEARREG_INTERCEPT", None, ()),
    ("TSLinRegAngle", "x", (14,), [(2,), (30,)], "LINEARREG_ANGLE", None, ()),
    ("TSTsf", "x", (14,), [(2,), (30,)], "TSF", None, ()),
    ("TSCorrel", "xy", (30,), [(5,), (60,)], "CORREL", None, ()),
    ("TSBeta", "xy", (5,), [(1,), (20,)], "BETA", None, ()),
    ("TSObv", "cv", (), [], "OBV", None, ()),
    ("TSAd", "hlcv", (), [], "AD", None, ()),
    ("TSAdOsc", "hlcv", (3, 10), [(10, 3), (5, 20)], "ADOSC", None, ()),
    ("TSMfi", "hlcv", (14,), [(2,), (30,)], "MFI", None, ()),
    ("TSBop", "ohlc", (), [], "BOP", None, ()),
    ("TSTrange", "hlc", (), [], "TRANGE", None, ()),
    ("TSAtr", "hlc", (14,), [(1,), (5,)], "ATR", None, ()),
    ("TSDx", "hlc", (14,), [(2,), (30,)], "DX", None, ()),
    ("TSAdx", "hlc", (14,), [(2,), (30,)], "ADX", None, ()),
    ("TSPlusDi", "hlc", (14,), [(1,), (5,)], "PLUS_DI", None, ()),
    ("TSMinusDi", "hlc", (14,), [(1,), (5,)], "MINUS_DI", None, ()),
    ("TSCci", "hlc", (14,), [(2,), (30,)], "CCI", None, ()),
    ("TSStochK", "hlc", (5, 3, 0, 3, 0), STOCH_SETS, "STOCH", 0, ()),
    ("TSStochD", "hlc", (5, 3, 0, 3, 0), STOCH_SETS, "STOCH", 1, ()),
    ("TSPlusDm", "hl", (14,), [(1,), (5,)], "PLUS_DM", None, ()),
    ("TSMinusDm", "hl", (14,), [(1,), (5,)], "MINUS_DM", None, ()),
    ("TSMidPrice", "hl", (14,), [(2,), (30,)], "MIDPRICE", None, ()),
    ("TSAroonUp", "hl", (14,), [(2,), (30,)], "AROON", 1, ()),
    ("TSAroonDown", "hl", (14,), [(2,), (30,)], "AROON", 0, ()),
    ("TSAroonOsc", "hl", (14,), [(2,), (30,)], "AROONOSC", None, ()),
    ("TSSar", "hl", (0.02, 0.2), [(0.05, 0.3), (0.3, 0.1)], "SAR", None, ()),
    (
        "TSSarExt",
        "hl",
        (0.0,) * 8,
        [
            (0.0, 0.0, 0.02, 0.02, 0.2, 0.02, 0.02, 0.2),
            (-100.0, 0.01, 0.01, 0.03, 0.25, 0.03, 0.02, 0.3),
            (50.0, 0.0, 0.02, 0.05, 0.1, 0.02, 0.2, 0.1),
        ],
        "SAREXT",
        None,
        (),
    ),
]

# Relative tolerance, also applied to the series' largest magnitude (for values that cross zero).
# Most operators agree with talib to the last bit, the rest within 1e-13, except three:
# TSStdDev and TSTaVar are defined by running sums of x and x², whose cancellation for prices near
# 100 costs several digits (and can turn a near-zero variance into 0.0); talib's CORREL (C 0.8
# algorithm) is itself ~1e-11 off the exact correlation near zero, where our deviation-based sums
# are closer to exact.
RTOL = {"TSStdDev": 1e-7, "TSTaVar": 1e-10, "TSCorrel": 1e-10}


def ohlcv(n, seed):
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.02, n)))
    open_ = close * (1.0 + rng.normal(0.0, 0.005, n))
    spread = np.abs(rng.normal(0.0, 0.01, n)) * close
    return {
        "open": open_,
        "high": np.maximum(open_, close) + spread,
        "low": np.minimum(open_, close) - spread,
        "close": close,
        "vol": rng.lognormal(13.0, 0.6, n).round(),
        "y": close * np.exp(rng.normal(0.0, 0.01, n)),
    }


def call(op, inputs, params):
    args = [f"${name}" for name in SERIES[inputs]] + [repr(float(p)) for p in params]
    return f"{op}({', '.join(args)})"


REAL_PARAMS = {"MAMA", "SAR", "SAREXT"}


def expected(fn, output, data, inputs, params, extra):
    integral = fn not in REAL_PARAMS
    talib_params = [int(p) if integral and float(p).is_integer() else p for p in params]
    if fn in ("BBANDS", "STDDEV"):
        talib_params = [int(params[0]), *params[1:]]
    result = getattr(talib, fn)(*(data[name] for name in SERIES[inputs]), *talib_params, *extra)
    return result if output is None else result[output]


def assert_matches(got, want, rtol):
    np.testing.assert_array_equal(np.isnan(got), np.isnan(want), err_msg="leading NaN rows differ")
    ok = ~np.isnan(want)
    scale = np.max(np.abs(want[ok]), initial=0.0)
    np.testing.assert_allclose(got[ok], want[ok], rtol=rtol, atol=rtol * scale)


@pytest.fixture(scope="module", autouse=True)
def oracle_version():
    print(f"talib {talib.__version__}, TA-Lib C {talib.__ta_version__}")
    talib.set_compatibility(0)


@pytest.mark.parametrize(
    "op, inputs, defaults, others, fn, output, extra", ORACLE, ids=[row[0] for row in ORACLE]
)
def test_matches_talib(op, inputs, defaults, others, fn, output, extra):
    """Default call (no parameters) and explicit parameter sets, on long series and on series just
    one row longer than the look-back (a single value, on the last row)."""
    rtol = RTOL.get(op, 1e-12)
    for seed in (1, 2, 3):
        data = ohlcv(300, seed)
        factors = [call(op, inputs, ())] + [call(op, inputs, p) for p in others]
        got = compute(make_table(data), factors)
        for factor, params in zip(factors, [defaults, *others]):
            want = expected(fn, output, data, inputs, params, extra)
            assert_matches(got[factor], want, rtol)
            lookback = int(np.argmax(~np.isnan(want)))
            short = {name: values[: lookback + 1] for name, values in data.items()}
            want_short = expected(fn, output, short, inputs, params, extra)
            assert np.isnan(want_short[:-1]).all() and not np.isnan(want_short[-1])
            assert_matches(compute(make_table(short), [factor])[factor], want_short, rtol)


def test_catalog_rows_in_order():
    rows = native.get_operators()
    start = [r["name"] for r in rows].index("TSRocR")
    block = rows[start : start + len(CATALOG)]
    assert [r["name"] for r in block] == CATALOG
    for row in block:
        if row["name"] in ("TSCorrel", "TSBeta"):
            expected_kind = ("pair", "statistic")
        else:
            expected_kind = ("talib", CATEGORY.get(row["name"], "momentum"))
        assert (row["type"], row["category"]) == expected_kind, row["name"]
        assert row["desc"].startswith(row["name"] + "(")


CATALOG = (
    "TSRocR TSSar TSTrange TSAroonOsc TSTrima TSLinReg TSBbLow TSTrix TSCci TSTaVar TSCmo "
    "TSMidPoint TSMfi TSTaWma TSAtr TSStochD TSLinRegInt TSSarExt TSMacd TSAroonDown "
    "TSLinRegAngle TSMacdSig TSDx TSAroonUp TSApo TSRoc TSBop TSObv TSTema TSAdx TSKama TSRsi "
    "TSTsf TSBbMid TSMinusDi TSStochK TSBbUp TSDema TSAd TSStdDev TSMinusDm TSMidPrice TSCorrel "
    "TSFama TSRocP TSPpo TSMacdHist TSMom TSAdOsc TSBeta TSPlusDi TSPlusDm TSMama TSLinRegSlope"
).split()
CATEGORY = {
    **dict.fromkeys(
        "TSSar TSTrima TSBbLow TSMidPoint TSTaWma TSSarExt TSTema TSKama TSBbMid TSBbUp TSDema "
        "TSMidPrice TSFama TSMama".split(),
        "overlap",
    ),
    **dict.fromkeys("TSLinReg TSLinRegInt TSLinRegAngle TSTsf TSLinRegSlope".split(), "statistic"),
    **dict.fromkeys("TSTrange TSTaVar TSAtr TSStdDev".split(), "volatility"),
    **dict.fromkeys("TSMfi TSObv TSAd TSAdOsc".split(), "volume"),
}


@pytest.fixture
def prices():
    return ohlcv(120, 7)


@pytest.mark.parametrize(
    "factor, same_as",
    [
        ("TSRsi($close)", "TSRsi($close, 14)"),
        ("TSTaWma($close)", "TSTaWma($close, 30)"),
        ("TSRoc($close, 2.9)", "TSRoc($close, 2)"),
        ("tsrsi($close, 14)", "TSRSI($close, 14)"),
        ("TSMacd($close, 26, 12)", "TSMacd($close, 12, 26)"),
        ("TSMacdHist($close)", "TSMacd($close) - TSMacdSig($close)"),
        ("TSBbUp($close, 20, 2, 2, 1)", "TSBbUp($close, 20, 2, 2)"),
        ("TSStochK($high, $low, $close, 5, 3, 9)", "TSStochK($high, $low, $close, 5, 3, 0)"),
        ("TSStochD($high, $low, $close, 5, 3, -4, 3, 12)", "TSStochD($high, $low, $close)"),
        ("TSMom($close, $vol * 0 + 3)", "TSMom($close, 3)"),
        ("TSMom($close > 100, 1)", "TSMom(If($close > 100, 1, 0), 1)"),
    ],
)
def test_parameter_rules(prices, factor, same_as):
    got = compute(make_table(prices), [factor, same_as])
    np.testing.assert_array_equal(got[factor], got[same_as])


def test_bbands_middle_is_the_simple_average(prices):
    got = compute(make_table(prices), ["TSBbMid($close, 20)"])["TSBbMid($close, 20)"]
    np.testing.assert_array_equal(got, talib.SMA(prices["close"], 20))


def test_momentum_on_a_short_series():
    got = compute(make_table({"x": [1.0, 2.0, 4.0, 7.0]}), ["TSMom($x, 3)"])["TSMom($x, 3)"]
    np.testing.assert_array_equal(got, [np.nan, np.nan, np.nan, 6.0])


# If(op > 0, 1, 2) tells an evaluation error (the instrument's rows become NaN) from NaN values
# (the comparison is false: 2 on every row).
@pytest.mark.parametrize(
    "factor, fails",
    [
        ("TSMom($x, 0)", True),
        ("TSRoc($x, -1)", True),
        ("TSMom($x, 10)", True),  # 10 rows: look-back 10 leaves nothing
        ("TSRsi($x, 1)", True),
        ("TSTrix($x, 1)", True),
        ("TSCorrel($x, $x, 0)", True),
        ("TSMidPoint($x, 1)", False),  # period 1 is valid here: the value itself
        ("TSMacd($x, 1, 26, 9)", False),
        ("TSMacd($x)", False),  # too short
        ("TSMama($x, 1.5, 0.05)", False),
        ("TSBbUp($x, 1)", False),
        ("TSStochK($x, $x, $x, 0)", False),
        ("TSAroonUp($x, $x, 1)", False),
        ("TSStdDev($x, 0)", False),
        ("TSStdDev($x, 11)", False),
        ("TSTaVar($x, 0)", False),
        ("TSBeta($x, $x, 10)", False),
        ("TSBeta($x, $x, 0)", False),
    ],
)
def test_errors_and_nan_outputs(factor, fails):
    x = np.linspace(1.0, 2.0, 10)
    got = compute(make_table({"x": x}), [factor, f"If({factor} > 0, 1, 2)"])
    if factor == "TSMidPoint($x, 1)":
        np.testing.assert_array_equal(got[factor], x)
        return
    assert np.isnan(got[factor]).all()
    assert np.isnan(got[f"If({factor} > 0, 1, 2)"]).all() == fails


def test_failing_instrument_leaves_others_intact():
    long_x = list(np.linspace(1.0, 3.0, 20))
    table = make_table({"x": long_x + [1.0, 2.0]}, symbols=["A"] * 20 + ["B"] * 2)
    got = compute(table, ["TSMom($x, 3)"])["TSMom($x, 3)"]
    np.testing.assert_allclose(got[3:20], talib.MOM(np.array(long_x), 3)[3:])
    assert np.isnan(got[20:]).all()


@pytest.mark.parametrize(
    "factor, message",
    [
        ("TSRsi()", "missing series input: expects 1 ($x), got 0"),
        ("TSAd($high, $low)", "missing series input: expects 4 ($high, $low, $close, $vol), got 2"),
        ("TSCorrel($x)", "missing series input: expects 2 ($x, $y), got 1"),
        ("TSMom('x', 3)", "argument at position 0 must be an expression, not a string"),
    ],
)
def test_missing_series_is_a_call_error(factor, message):
    name = factor[: factor.index("(")].lower()
    with pytest.raises(native.VornFactorError) as err:
        compute(make_table({"x": [1.0, 2.0]}), [factor])
    assert str(err.value).endswith(
        f"custom operator '{name}' creation failed: argument error in {name}: {message}"
    )


def test_running_variance_keeps_nan(prices):
    x = prices["close"].copy()
    x[50] = np.nan
    got = compute(make_table({"x": x}), ["TSTaVar($x, 5)", "TSStdDev($x, 5, 2)"])
    for values in got.values():
        assert not np.isnan(values[4:50]).any()
        assert np.isnan(values[50:]).all()


@pytest.mark.parametrize(
    "first, second, fresh",
    [
        # Reals enter the cache key in thousandths: the second operator reads the first's entry.
        ("TSBbLow($close, 5, 2, 2)", "TSBbUp($close, 5, 2.0004, 2)", "TSBbUp($close, 5, 2, 2)"),
        ("TSMama($close, 0.5, 0.05)", "TSFama($close, 0.5004, 0.05)", "TSFama($close, 0.5, 0.05)"),
    ],
)
def test_siblings_share_one_computation(prices, first, second, fresh):
    table = make_table(prices)
    together = compute(table, [first, second])[second]
    np.testing.assert_array_equal(together, compute(table, [fresh])[fresh])
    alone = compute(table, [second])[second]
    assert not np.array_equal(alone[~np.isnan(alone)], together[~np.isnan(together)])


def test_cache_never_mixes_series_or_instruments():
    a, b = ohlcv(80, 11), ohlcv(80, 12)
    table = make_table(
        {k: np.concatenate([a[k], b[k]]) for k in ("close", "y")}, symbols=["A"] * 80 + ["B"] * 80
    )
    # Temporary series die with their factor (a later one may get the same address): no factor
    # may read an entry computed from another series or instrument.
    factors = [f for k in range(6) for f in (f"TSMacd($close + {k})", f"TSMacdSig($y + {k})")]
    factors += ["TSMacdHist($y)", "TSMacd($y * 1)"]
    got = compute(table, factors)
    for rows, data in ((slice(0, 80), a), (slice(80, 160), b)):
        for k in range(6):
            line = talib.MACD(data["close"] + k)[0]
            np.testing.assert_array_equal(got[f"TSMacd($close + {k})"][rows], line)
            signal = talib.MACD(data["y"] + k)[1]
            np.testing.assert_array_equal(got[f"TSMacdSig($y + {k})"][rows], signal)
        line, _, hist = talib.MACD(data["y"])
        np.testing.assert_array_equal(got["TSMacdHist($y)"][rows], hist)
        np.testing.assert_array_equal(got["TSMacd($y * 1)"][rows], line)
