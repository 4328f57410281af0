"""utils.direct_exposure_weights: per date run, normalise, lever, demean, drop small weights,
scale to gross leverage, clamp."""

import math

import numpy as np
import pyarrow as pa
import pytest
from scipy.stats import rankdata

from vorn_factor_rs._vorn_factor_rs import utils

NAN = math.nan
NEG_NAN = float(np.copysign(np.nan, -1.0))


def batch_of(factor, dt=None):
    dt = dt if dt is not None else [0] * len(factor)
    return pa.record_batch({"dt": pa.array(dt, pa.int64()), "f": pa.array(factor, pa.float64())})


def weights(factor, method="zscore", leverage=1.0, risk_neutral=False, max_weight=1.0, min_weight=0.0, dt=None):
    batch = batch_of(factor, dt)
    return utils.direct_exposure_weights(batch, "f", method, leverage, risk_neutral, max_weight, min_weight).to_numpy()


def reference_run(x, method, leverage, risk_neutral, max_weight, min_weight):
    """The rules for one date run in NumPy, whose sums are pairwise."""
    n = len(x)
    with np.errstate(invalid="ignore", divide="ignore"):
        if method == "zscore":
            m = np.sum(x) / n
            v = np.sum((x - m) ** 2) / (n - 1)
            y = np.zeros(n) if v == 0 else (x - m) / np.sqrt(v)
        elif method == "rank":
            y = rankdata(x, method="average") / n - 0.5
        else:
            hi, lo = np.nanmax(x), np.nanmin(x)
            y = np.zeros(n) if hi == lo else 2 * (x - lo) / (hi - lo) - 1
        w = y * leverage
        if risk_neutral:
            w = w - np.sum(w) / n
        if min_weight > 0:
            w = np.where(np.abs(w) < min_weight, 0.0, w)
        gross = np.sum(np.abs(w))
        if gross > 0:
            w = w * (leverage / gross)
        return np.clip(w, -max_weight, max_weight)


@pytest.mark.parametrize(
    "factor, kwargs, expected",
    [
        ([1, 2, 3], {}, [-0.5, 0, 0.5]),
        ([1, 2, 3], {"method": "rank"}, [-0.2, 0.2, 0.6]),
        ([1, 2, 3], {"method": "rank", "risk_neutral": True}, [-0.5, 0, 0.5]),
        ([1, 2, 3], {"method": "minmax"}, [-0.5, 0, 0.5]),
        ([7, 7, 7], {"method": "minmax"}, [0, 0, 0]),
        ([7, 7, 7], {"method": "zscore"}, [0, 0, 0]),
        ([7, 7, 7], {"method": "rank", "risk_neutral": True}, [0, 0, 0]),
        # The clamp is not followed by a rescale: the gross ends at 0.6.
        ([1, 2, 3], {"max_weight": 0.3}, [-0.3, 0, 0.3]),
        # Leverage sets the gross exposure.
        ([1, 2, 3], {"leverage": 4.0, "max_weight": 10.0}, [-2, 0, 2]),
        # rank: ties share their average position.
        ([5, 1, 5, 3], {"method": "rank", "risk_neutral": True}, [0.25, -0.375, 0.25, -0.125]),
        # -0 and +0 are equal values, so they tie.
        ([-0.0, 0.0, 1.0], {"method": "rank", "risk_neutral": True}, [-0.25, -0.25, 0.5]),
        # One row: zscore has no spread (NaN); rank gives 0.5, scaled to the leverage, then clamped.
        ([4.0], {}, [NAN]),
        ([4.0], {"method": "rank", "leverage": 2.0, "max_weight": 1.5}, [1.5]),
        ([4.0], {"method": "minmax"}, [0.0]),
    ],
)
def test_one_date(factor, kwargs, expected):
    np.testing.assert_allclose(weights(factor, **kwargs), expected, rtol=1e-14, atol=1e-16)


@pytest.mark.parametrize("min_weight, expected", [(0.2, [-5 / 9, 0, 4 / 9]), (0.0, [-0.5, 0.1, 0.4])])
def test_min_weight_drops_before_the_gross_scaling(min_weight, expected):
    # minmax gives -1, 1/3, 1; leverage 0.45 and demeaning (mean 0.05) give -0.5, 0.1, 0.4.
    out = weights([0.0, 2 / 3, 1.0], "minmax", 0.45, True, 1.0, min_weight)
    np.testing.assert_allclose(out, 0.45 * np.array(expected), rtol=1e-13, atol=1e-15)


@pytest.mark.parametrize(
    "factor, method, risk_neutral, expected",
    [
        # zscore: one NaN makes the whole run NaN.
        ([1, NAN, 3], "zscore", False, [NAN, NAN, NAN]),
        # minmax: only that row, unless demeaning spreads it.
        ([1, NAN, 3], "minmax", False, [-1, NAN, 1]),
        ([1, NAN, 3], "minmax", True, [NAN, NAN, NAN]),
        ([NAN, NAN], "minmax", False, [NAN, NAN]),
        # rank: +NaN is the largest value, -NaN the smallest; NaN never ties.
        ([1, NAN, 3], "rank", False, np.array([1 / 3, 1, 2 / 3]) - 0.5),
        ([1, NEG_NAN, 3], "rank", False, np.array([2 / 3, 1 / 3, 1]) - 0.5),
        ([NAN, NAN], "rank", False, [0.0, 0.5]),
    ],
)
def test_nan_factors(factor, method, risk_neutral, expected):
    # `expected` holds the normalised values. Scaling to gross 1 follows unless a NaN is left,
    # whose gross is NaN and leaves them unscaled; max_weight 100 never clamps.
    out = weights(factor, method, risk_neutral=risk_neutral, max_weight=100.0)
    expected = np.asarray(expected, dtype=float)
    gross = np.nansum(np.abs(expected))
    if not np.isnan(expected).any():
        expected = expected / gross
    np.testing.assert_allclose(out, expected, rtol=1e-14, atol=1e-16)


def test_nan_run_does_not_touch_other_runs():
    out = weights([1, NAN, 3, 1, 2, 3], dt=[0, 0, 0, 5, 5, 5])
    assert np.isnan(out[:3]).all()
    np.testing.assert_allclose(out[3:], [-0.5, 0, 0.5], rtol=1e-14, atol=1e-16)


@pytest.mark.parametrize("method", ["zscore", "rank", "minmax"])
@pytest.mark.parametrize(
    "leverage, risk_neutral, max_weight, min_weight",
    [(1.0, False, 1.0, 0.0), (2.5, True, 0.02, 0.001), (0.7, True, 10.0, -1.0), (1.0, False, 0.0, 0.0)],
)
def test_matches_the_rules_on_random_panels(method, leverage, risk_neutral, max_weight, min_weight):
    rng = np.random.default_rng(5)
    # Run lengths cover the plain loop, the eight lanes and the split above 128 values.
    sizes = np.concatenate([np.arange(1, 20), [64, 127, 128, 129, 200, 300, 1000, 1031]])
    dt = np.repeat(np.arange(len(sizes)), sizes)
    factor = np.round(rng.normal(size=len(dt)), 1)  # rounded, so rank sees ties
    out = weights(factor, method, leverage, risk_neutral, max_weight, min_weight, dt=dt)
    expected = np.concatenate(
        [reference_run(factor[dt == d], method, leverage, risk_neutral, max_weight, min_weight) for d in range(len(sizes))]
    )
    np.testing.assert_allclose(out, expected, rtol=1e-13, atol=1e-15)


def test_sums_are_pairwise():
    # A left-to-right sum loses every 1.0 behind 1e16 (mean 0); the pairwise sum keeps most of
    # them (mean near 1). The weight of a 1.0 is (1 - mean) / 2e16, so it shows which sum ran.
    x = np.concatenate([[1e16], np.ones(1023), [-1e16]])
    naive_sum = 0.0
    for v in x:
        naive_sum += v
    assert naive_sum == 0.0 and 0.5 < np.sum(x) / len(x) < 1.0
    out = weights(x, "zscore")
    np.testing.assert_allclose(out, reference_run(x, "zscore", 1.0, False, 1.0, 0.0), rtol=1e-9, atol=0)
    assert 0 < out[1] < 2.5e-17


def test_empty_batch_gives_an_empty_array():
    out = utils.direct_exposure_weights(batch_of([]), "f", "rank", 1.0, False, 1.0, 0.0)
    assert out.type == pa.float64() and len(out) == 0


# Each step repairs the failure of the step before; the first failing check is the one reported.
CHECK_ORDER = [
    ({"batch": {"x": pa.array([1, 2], pa.int32())}, "method": "Rank", "leverage": NAN, "max": -1.0,
      "min": math.inf}, "missing 'dt' column"),
    ({"batch": {"dt": pa.array([1, 2], pa.int32())}}, "missing 'f' column"),
    ({"batch": {"dt": pa.array([1, 2], pa.int32()), "f": pa.array([1, 2], pa.int32())}}, "dt column must be Int64"),
    ({"batch": {"dt": pa.array([2, 1], pa.int64()), "f": pa.array([1, 2], pa.int32())}}, "f column must be Float64"),
    ({"batch": {"dt": pa.array([2, 1], pa.int64()), "f": pa.array([None, 2.0])}},
     "invalid parameter: normalize_method must be 'zscore', 'rank' or 'minmax', got 'Rank'"),
    ({"method": "rank"}, "invalid parameter: leverage must be finite"),
    ({"leverage": -math.inf}, "invalid parameter: leverage must be finite"),
    ({"leverage": 0.0}, "invalid parameter: leverage must be > 0"),
    ({"leverage": 1.0, "max": math.inf}, "invalid parameter: max_weight must be finite"),
    ({"max": -1.0}, "invalid parameter: max_weight must be >= 0"),
    ({"max": 0.4}, "invalid parameter: min_weight must be finite"),
    ({"min": 0.5}, "invalid parameter: min_weight must be <= max_weight"),
    ({"min": 0.4}, "schema error: factor must not contain nulls"),
    ({"batch": {"dt": pa.array([2, 1], pa.int64()), "f": pa.array([1.0, 2.0])}},
     "schema error: dt must be sorted non-decreasing"),
]


def test_checks_run_in_order():
    state = {}
    for change, message in CHECK_ORDER:
        state.update(change)
        batch = pa.record_batch(state["batch"])
        with pytest.raises(ValueError) as info:
            utils.direct_exposure_weights(batch, "f", state["method"], state["leverage"], False, state["max"], state["min"])
        assert str(info.value) == message
    batch = pa.record_batch({"dt": pa.array([1, 2], pa.int64()), "f": pa.array([1.0, 2.0])})
    out = utils.direct_exposure_weights(batch, "f", state["method"], state["leverage"], False, state["max"], state["min"])
    assert out.to_pylist() == [0.4, 0.4]  # each single-row run: rank 0.5 -> gross 1 -> clamped
