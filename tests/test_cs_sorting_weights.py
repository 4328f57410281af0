"""utils.cs_sorting_weights: long/short legs per date run, equal or rank weighted."""

import math

import numpy as np
import pyarrow as pa
import pytest

from vorn_factor_rs._vorn_factor_rs import utils

NEG_NAN = float(np.copysign(np.nan, -1.0))


def batch_of(factor, dt=None):
    dt = dt if dt is not None else [0] * len(factor)
    return pa.record_batch({"dt": pa.array(dt, pa.int64()), "f": pa.array(factor, pa.float64())})


def weights(factor, top=0.2, bottom=0.2, method="equal", dt=None):
    return utils.cs_sorting_weights(batch_of(factor, dt), "f", top, bottom, method).to_numpy()


def order_key(x):
    """IEEE-754 total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN."""
    bits = int(np.float64(x).view(np.uint64))
    return (1 << 64) - 1 - bits if bits >> 63 else bits | (1 << 63)


def reference(dt, factor, top, bottom, method):
    """The rules written plainly: rank each date run, largest first, ties in row order."""
    out = np.zeros(len(factor))
    start = 0
    while start < len(factor):
        end = start
        while end < len(factor) and dt[end] == dt[start]:
            end += 1
        rows = sorted(range(start, end), key=lambda row: (-order_key(factor[row]), row))
        n = len(rows)
        k_top, k_bottom = math.floor(top * n), math.floor(bottom * n)
        long_rows = [(r, row) for r, row in enumerate(rows, 1) if r <= k_top]
        short_rows = [(r, row) for r, row in enumerate(rows, 1) if r > n - k_bottom and r > k_top]
        if method == "equal":
            for _, row in long_rows:
                out[row] = 0.5 / len(long_rows)
            for _, row in short_rows:
                out[row] = -0.5 / len(short_rows)
        else:
            raw_long = {row: k_top - r + 1 for r, row in long_rows}
            raw_short = {row: r - (n - k_bottom) for r, row in short_rows}
            for raw, sign in ((raw_long, 1.0), (raw_short, -1.0)):
                total = sum(raw.values())
                for row, value in raw.items():
                    out[row] = sign * (value / total)
        start = end
    return out


@pytest.mark.parametrize(
    "factor, top, bottom, method, expected",
    [
        # Ten rows, 20 % each side; rows out of factor order come back in row order.
        ([3, 9, 0, 5, 1, 8, 2, 7, 4, 6], 0.2, 0.2, "equal", [0, 0.25, -0.25, 0, -0.25, 0.25, 0, 0, 0, 0]),
        ([3, 9, 0, 5, 1, 8, 2, 7, 4, 6], 0.2, 0.2, "rank_weighted", [0, 2 / 3, -2 / 3, 0, -1 / 3, 1 / 3, 0, 0, 0, 0]),
        # Fewer rows than 1/top_pct: no long leg, the short leg alone.
        ([1, 2, 3, 4], 0.2, 0.5, "equal", [-0.25, -0.25, 0, 0]),
        ([1, 2, 3, 4], 0.2, 0.5, "rank_weighted", [-2 / 3, -1 / 3, 0, 0]),
        # A single row is never in a leg.
        ([1.0], 0.9, 0.1, "equal", [0.0]),
        ([1.0], 0.5, 0.5, "rank_weighted", [0.0]),
        # Ties keep row order: the first 5 is long, the second 5 is in no leg.
        ([5, 5, 1], 0.34, 0.34, "equal", [0.5, 0, -0.5]),
        ([5, 5, 1], 0.34, 0.34, "rank_weighted", [1, 0, -1]),
        ([1, 5, 5], 0.34, 0.34, "equal", [-0.5, 0.5, 0]),
        # Ties at the bottom: the later row ranks lower, so it is the short one.
        ([2, 1, 1], 0.34, 0.34, "equal", [0.5, 0, -0.5]),
        # Both legs meet in the middle when the fractions add up to 1.
        ([1, 2, 3, 4], 0.5, 0.5, "rank_weighted", [-2 / 3, -1 / 3, 1 / 3, 2 / 3]),
        # IEEE total order: +NaN above +inf, -NaN below -inf, -0 below +0.
        ([1.0, math.nan, math.inf, -math.inf, NEG_NAN], 0.2, 0.2, "equal", [0, 0.5, 0, 0, -0.5]),
        ([1.0, math.nan, math.inf, -math.inf, NEG_NAN], 0.4, 0.4, "rank_weighted", [0, 2 / 3, 1 / 3, -1 / 3, -2 / 3]),
        ([0.0, -0.0], 0.5, 0.5, "equal", [0.5, -0.5]),
        ([-0.0, 0.0], 0.5, 0.5, "equal", [-0.5, 0.5]),
    ],
)
def test_one_date(factor, top, bottom, method, expected):
    np.testing.assert_allclose(weights(factor, top, bottom, method), expected, rtol=1e-15, atol=0)


def test_runs_are_separate_and_legs_sum_to_their_targets():
    out = weights([1, 2, 3, 4, 5, 6, 7], 0.5, 0.5, "rank_weighted", dt=[1, 1, 2, 2, 2, 2, 9])
    np.testing.assert_allclose(out, [-1, 1, -2 / 3, -1 / 3, 1 / 3, 2 / 3, 0], rtol=1e-15)
    out = weights(list(range(12)), 0.25, 0.25, "equal", dt=[0] * 5 + [1] * 7)
    assert out[:5].sum() == 0 and np.isclose(out[5:][out[5:] > 0].sum(), 0.5)


@pytest.mark.parametrize("method", ["equal", "rank_weighted"])
@pytest.mark.parametrize("top, bottom", [(0.2, 0.2), (0.1, 0.3), (0.5, 0.5), (0.7, 0.3), (0.33, 0.01)])
def test_matches_the_rules_on_random_panels(method, top, bottom):
    rng = np.random.default_rng(11)
    sizes = rng.integers(1, 40, size=60)
    dt = np.repeat(np.arange(len(sizes)) * 3, sizes)
    # Few distinct values, so ties are common; some NaN of both signs and infinities.
    factor = rng.integers(-4, 5, size=len(dt)).astype(float)
    specials = rng.choice([math.nan, NEG_NAN, math.inf, -math.inf, -0.0], size=len(dt))
    factor = np.where(rng.random(len(dt)) < 0.1, specials, factor)
    out = weights(factor, top, bottom, method, dt=dt)
    np.testing.assert_allclose(out, reference(dt, factor, top, bottom, method), rtol=1e-15, atol=0)


def test_large_run_matches_the_rules():
    rng = np.random.default_rng(3)
    factor = rng.integers(0, 50, size=3000).astype(float)
    for method in ("equal", "rank_weighted"):
        out = weights(factor, 0.3, 0.2, method)
        np.testing.assert_allclose(out, reference([0] * 3000, factor, 0.3, 0.2, method), rtol=1e-15)


def test_large_batch_with_runs_across_blocks():
    # Large batches are scanned in blocks of rows; runs that straddle block borders stay whole.
    rng = np.random.default_rng(8)
    sizes = rng.integers(500, 3000, size=120)
    dt = np.repeat(np.arange(len(sizes)), sizes)
    factor = rng.integers(0, 100, size=len(dt)).astype(float)
    out = weights(factor, 0.1, 0.3, "rank_weighted", dt=dt)
    np.testing.assert_allclose(out, reference(dt, factor, 0.1, 0.3, "rank_weighted"), rtol=1e-15, atol=0)
    dt[200_000] = dt[200_000 - 1] - 1
    with pytest.raises(ValueError, match="^schema error: dt must be sorted non-decreasing$"):
        weights(factor, 0.1, 0.3, "rank_weighted", dt=dt)


def test_empty_batch_gives_an_empty_array():
    out = utils.cs_sorting_weights(batch_of([]), "f", 0.2, 0.2, "equal")
    assert out.type == pa.float64() and len(out) == 0


def test_empty_batch_still_checks_parameters():
    with pytest.raises(ValueError, match="top_pct must be in"):
        utils.cs_sorting_weights(batch_of([]), "f", 1.0, 0.2, "equal")


GOOD = {"dt": pa.array([1, 1, 2], pa.int64()), "f": pa.array([1.0, 2.0, 3.0]), "x": pa.array([0, 0, 0], pa.int32())}


# Each step repairs the failure of the step before; the first failing check is the one reported.
CHECK_ORDER = [
    ({"batch": {"x": GOOD["x"]}, "factor": "f", "top": 0.0, "bottom": 2.0, "method": "Equal"}, "missing 'dt' column"),
    ({"batch": {"dt": GOOD["x"], "x": GOOD["x"]}}, "missing 'f' column"),
    ({"batch": {"dt": GOOD["x"], "f": GOOD["x"]}}, "dt column must be Int64"),
    ({"batch": {"dt": pa.array([2, 1, 1], pa.int64()), "f": GOOD["x"]}}, "f column must be Float64"),
    ({"batch": {"dt": pa.array([2, 1, 1], pa.int64()), "f": pa.array([None, 1.0, 1.0])}},
     "invalid parameter: weighting_method must be 'equal' or 'rank_weighted', got 'Equal'"),
    ({"method": "rank_weighted"}, "invalid parameter: top_pct must be in (0, 1)"),
    ({"top": math.nan}, "invalid parameter: top_pct must be in (0, 1)"),
    ({"top": 1.0}, "invalid parameter: top_pct must be in (0, 1)"),
    ({"top": 0.6}, "invalid parameter: bottom_pct must be in (0, 1)"),
    ({"bottom": 0.0}, "invalid parameter: bottom_pct must be in (0, 1)"),
    ({"bottom": 0.5}, "invalid parameter: top_pct + bottom_pct must not exceed 1"),
    ({"bottom": 0.4}, "schema error: factor must not contain nulls"),
    ({"batch": {"dt": pa.array([2, 1, 1], pa.int64()), "f": GOOD["f"]}}, "schema error: dt must be sorted non-decreasing"),
    ({"batch": {"dt": pa.array([1, 2, 1], pa.int64()), "f": GOOD["f"]}}, "schema error: dt must be sorted non-decreasing"),
]


def test_checks_run_in_order():
    state = {}
    for change, message in CHECK_ORDER:
        state.update(change)
        batch = pa.record_batch(state["batch"])
        with pytest.raises(ValueError) as info:
            utils.cs_sorting_weights(batch, state["factor"], state["top"], state["bottom"], state["method"])
        assert str(info.value) == message
    state["batch"] = GOOD
    batch = pa.record_batch(state["batch"])
    out = utils.cs_sorting_weights(batch, state["factor"], state["top"], state["bottom"], state["method"])
    assert out.to_pylist() == [0.0, 1.0, 0.0]  # k_top = floor(1.2), k_bottom = floor(0.8)


def test_symbol_column_is_not_read():
    # No symbol column is read: a batch without one, or with a null-laden one, is fine.
    batch = pa.record_batch({"f": pa.array([1.0, 2.0]), "symbol": pa.array([None, None], pa.string()),
                             "dt": pa.array([0, 0], pa.int64())})
    assert utils.cs_sorting_weights(batch, "f", 0.5, 0.5, "equal").to_pylist() == [-0.5, 0.5]
