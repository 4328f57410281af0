"""utils.event_driven_weights: positions from +-1 events per instrument, with renewal, reversal,
time-out and a strict stop-loss against the entry price."""

import math

import numpy as np
import pyarrow as pa
import pytest

from vorn_factor_rs._vorn_factor_rs import utils


def batch_of(signals, prices, symbols=None):
    symbols = symbols if symbols is not None else ["A"] * len(signals)
    symbol = symbols if isinstance(symbols, pa.Array) else pa.array(symbols, pa.string())
    return pa.record_batch(
        {"symbol": symbol, "s": pa.array(signals, pa.float64()), "p": pa.array(prices, pa.float64())}
    )


def positions(signals, prices=None, timeout=10, stoploss=1e9, symbols=None):
    prices = prices if prices is not None else [100.0] * len(signals)
    batch = batch_of(signals, prices, symbols)
    return utils.event_driven_weights(batch, "s", "p", timeout, stoploss).to_pylist()


def reference_series(s, p, timeout, stoploss):
    """The rules written plainly for one instrument."""
    w = [0.0] * len(s)
    scan = earliest = 0
    while True:
        entries = [i for i in range(max(scan, earliest), len(s)) if s[i] != 0]
        if not entries:
            return w
        i = entries[0]
        d = s[i]
        w[i], entry, held = d, p[i], 0
        for j in range(i + 1, len(s)):
            if s[j] * d > 0:
                w[j], entry, held = d, p[j], 0
                continue
            if s[j] * d < 0:
                earliest = j
                break
            r = (p[j] / entry - 1) * 10000
            if (r < -stoploss if d > 0 else r > stoploss) or held >= timeout:
                earliest = j
                break
            w[j] = d
            held += 1
        else:
            return w
        scan = i + 1


@pytest.mark.parametrize(
    "signals, prices, timeout, stoploss, expected",
    [
        # Time-out: at most `timeout` bars after the entry, then flat.
        ([1, 0, 0, 0, 0], [100, 101, 102, 103, 104], 2, 50, [1, 1, 1, 0, 0]),
        ([-1, 0, 0, 0], None, 1, 50, [-1, -1, 0, 0]),
        # An opposite event reverses on the same bar.
        ([1, 0, -1, 0], None, 10, 50, [1, 1, -1, -1]),
        # A renewal restarts the count.
        ([1, 0, 1, 0, 0, 0], None, 2, 50, [1, 1, 1, 1, 1, 0]),
        # After a time-out, the next event opens again; events during the flat stretch count.
        ([1, 0, 0, 0, -1, 0], None, 1, 50, [1, 1, 0, 0, -1, -1]),
        # Long at 100, stop 50 bp: -60 bp stops (that bar is flat), -40 bp does not.
        ([1, 0, 0], [100, 99.6, 99.4], 10, 50, [1, 1, 0]),
        ([1, 0, 0, 0], [100, 99.4, 100, 100], 10, 50, [1, 0, 0, 0]),
        # Short at 100: +60 bp stops.
        ([-1, 0, 0], [100, 100.4, 100.6], 10, 50, [-1, -1, 0]),
        # Exactly at the threshold (exact in f64): strict comparisons do not stop.
        ([1, 0, 0], [128, 64, 63.99], 10, 5000, [1, 1, 0]),
        ([-1, 0, 0], [64, 96, 96.01], 10, 5000, [-1, -1, 0]),
        # A renewal moves the entry price: -70 bp from the first entry, -40 bp from the renewal.
        ([1, 1, 0], [100, 99.7, 99.3], 10, 50, [1, 1, 1]),
        # A negative stop-loss stops a long position unless the price rose past it.
        ([1, 0, 0], [100, 100, 100], 10, -100, [1, 0, 0]),
        ([1, 0, 0], [100, 101.1, 103], 10, -100, [1, 1, 1]),
        # An entry on the last row sets only that row.
        ([0, 0, 1], None, 10, 50, [0, 0, 1]),
        ([0, 0, 0], None, 10, 50, [0, 0, 0]),
        # Stop-loss and time-out are not checked on event bars.
        ([1, 1, 1, 1], [100, 10, 1, 0.1], 1, 50, [1, 1, 1, 1]),
    ],
)
def test_one_instrument(signals, prices, timeout, stoploss, expected):
    assert positions(signals, prices, timeout, stoploss) == expected


def test_interleaved_instruments_never_interact():
    # A, B alternate: A opens long, B's short event and B's falling prices must not touch A.
    symbols = ["A", "B"] * 4
    signals = [1, 0, 0, -1, 0, 0, 0, 0]
    prices = [100, 50, 100, 40, 100, 30, 100, 20]
    assert positions(signals, prices, 10, 50, symbols) == [1, 0, 1, -1, 1, -1, 1, -1]


@pytest.mark.parametrize("layout", ["interleaved", "instrument-major"])
@pytest.mark.parametrize("encoding", ["utf8", "dictionary"])
@pytest.mark.parametrize("timeout, stoploss", [(1, 20.0), (3, 80.0), (10, 1e9), (5, -10.0)])
def test_matches_the_rules_on_random_panels(layout, encoding, timeout, stoploss):
    rng = np.random.default_rng(timeout)
    n = 3000
    names = np.array([f"S{i}" for i in range(37)])
    symbol_ids = rng.integers(0, len(names), size=n)
    if layout == "instrument-major":
        symbol_ids.sort()  # each instrument's rows in one block, instruments in order
    signals = rng.choice([-1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0], size=n)
    prices = 100 * np.exp(rng.normal(0, 0.005, size=n).cumsum())
    symbols = (
        pa.array(names[symbol_ids], pa.string())
        if encoding == "utf8"
        else pa.DictionaryArray.from_arrays(pa.array(symbol_ids, pa.int32()), pa.array(names))
    )
    out = np.array(positions(signals, prices, timeout, stoploss, symbols))
    expected = np.zeros(n)
    for sid in range(len(names)):
        rows = np.flatnonzero(symbol_ids == sid)
        expected[rows] = reference_series(signals[rows], prices[rows], timeout, stoploss)
    np.testing.assert_array_equal(out, expected)


def test_empty_batch_gives_an_empty_array():
    out = utils.event_driven_weights(batch_of([], []), "s", "p", 1, 1.0)
    assert out.type == pa.float64() and len(out) == 0


@pytest.mark.parametrize(
    "signals, message",
    [
        ([0, 0.5, math.nan], "schema error: factor must contain only -1/0/1 values"),
        ([0, math.nan, 0.5], "schema error: factor must not contain NaN or Inf"),
        ([1, -math.inf], "schema error: factor must not contain NaN or Inf"),
        ([2, 1], "schema error: factor must contain only -1/0/1 values"),
        ([-1, 1e-300], "schema error: factor must contain only -1/0/1 values"),
    ],
)
def test_first_bad_factor_row_decides(signals, message):
    with pytest.raises(ValueError) as info:
        positions(signals, [1.0] * len(signals))
    assert str(info.value) == message


@pytest.mark.parametrize(
    "bad_factor, bad_price, message",
    [
        ({9_000: math.nan, 20_000: 0.5}, {}, "schema error: factor must not contain NaN or Inf"),
        ({9_000: 0.5, 20_000: math.inf}, {}, "schema error: factor must contain only -1/0/1 values"),
        # Every factor value is checked before any price, wherever they lie.
        ({30_000: 2.0}, {5: math.nan}, "schema error: factor must contain only -1/0/1 values"),
        ({}, {30_000: -math.inf}, "schema error: price must not contain NaN or Inf"),
    ],
)
def test_first_bad_row_decides_in_a_large_batch(bad_factor, bad_price, message):
    n = 40_000
    signals, prices = np.zeros(n), np.full(n, 100.0)
    for row, value in bad_factor.items():
        signals[row] = value
    for row, value in bad_price.items():
        prices[row] = value
    with pytest.raises(ValueError) as info:
        utils.event_driven_weights(batch_of(signals, prices, ["A", "B"] * (n // 2)), "s", "p", 1, 1.0)
    assert str(info.value) == message


def columns(symbol=None, s=None, p=None, **extra):
    """A two-row batch's columns; a column given as None is left out."""
    named = {"symbol": symbol, "s": s, "p": p, **extra}
    return {name: pa.array(*column) for name, column in named.items() if column is not None}


INTS = ([1, 2], pa.int64())
NAN_PRICES = ([None, math.nan], pa.float64())
NULL_SIGNALS = ([None, 0.5], pa.float64())
SYMBOLS = (["A", "A"], pa.string())

# Each step repairs the failure of the step before; the first failing check is the one reported.
CHECK_ORDER = [
    ({"batch": columns(x=INTS), "timeout": 0, "stoploss": math.inf}, "missing 'symbol' column"),
    ({"batch": columns(INTS)}, "missing 's' column"),
    ({"batch": columns(INTS, INTS)}, "missing 'p' column"),
    ({"batch": columns(INTS, INTS, INTS)}, "s column must be Float64"),
    ({"batch": columns(INTS, NULL_SIGNALS, INTS)}, "p column must be Float64"),
    ({"batch": columns(INTS, NULL_SIGNALS, NAN_PRICES)},
     "symbol column must be Utf8 or Dictionary<Int32,Utf8>, got Int64"),
    ({"batch": columns(([None, "A"], pa.string()), NULL_SIGNALS, NAN_PRICES)},
     "schema error: symbol must not contain nulls"),
    ({"batch": columns(SYMBOLS, NULL_SIGNALS, NAN_PRICES)}, "invalid parameter: timeout_bars must be >= 1"),
    ({"timeout": 1}, "invalid parameter: stoploss_bp must be finite"),
    ({"stoploss": math.nan}, "invalid parameter: stoploss_bp must be finite"),
    ({"stoploss": 0.0}, "schema error: factor must not contain nulls"),
    ({"batch": columns(SYMBOLS, ([1, 0.5], pa.float64()), NAN_PRICES)}, "schema error: price must not contain nulls"),
    ({"batch": columns(SYMBOLS, ([1, 0.5], pa.float64()), ([1, math.nan], pa.float64()))},
     "schema error: factor must contain only -1/0/1 values"),
    ({"batch": columns(SYMBOLS, ([1, 0], pa.float64()), ([1, math.nan], pa.float64()))},
     "schema error: price must not contain NaN or Inf"),
    ({"batch": columns(SYMBOLS, ([1, 0], pa.float64()), ([1, -math.inf], pa.float64()))},
     "schema error: price must not contain NaN or Inf"),
]


def test_checks_run_in_order():
    state = {}
    for change, message in CHECK_ORDER:
        state.update(change)
        batch = pa.record_batch(state["batch"])
        with pytest.raises(ValueError) as info:
            utils.event_driven_weights(batch, "s", "p", state["timeout"], state["stoploss"])
        assert str(info.value) == message
    batch = pa.record_batch(columns(SYMBOLS, ([1, 0], pa.float64()), ([1, 2], pa.float64())))
    assert utils.event_driven_weights(batch, "s", "p", state["timeout"], state["stoploss"]).to_pylist() == [1, 1]
