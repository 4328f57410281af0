"""TResample: calendar buckets, runs in row order, aggregate at each run's first row."""

import math

import numpy as np
import pyarrow as pa
import pytest

from conftest import make_table

NAN = math.nan


@pytest.mark.parametrize(
    "func, expected",
    [
        ("sum", 6.0), ("mean", 2.0), ("avg", 2.0), ("min", 1.0), ("max", 3.0), ("first", 3.0),
        ("last", 2.0), ("count", 3.0), ("var", 1.0), ("std", 1.0), ("median", 2.0), ("med", 2.0),
        ("prod", 6.0), (" SUM ", 6.0),
    ],
)
def test_aggregations_skip_nan(run, func, expected):
    table = make_table({"x": [3.0, NAN, 1.0, 2.0]}, days=[0, 0, 0, 0])
    expr = f"TResample($x, 'D', '{func}')"
    np.testing.assert_array_equal(run(table, [expr])[expr], [expected, NAN, NAN, NAN])


@pytest.mark.parametrize("func", ["count", "sum", "first", "std", "median"])
def test_all_nan_bucket_is_nan_even_for_count(run, func):
    table = make_table({"x": [NAN, NAN, 4.0]}, days=[0, 0, 1])
    expr = f"TResample($x, 'D', '{func}')"
    out = run(table, [expr])[expr]
    assert np.isnan(out[:2]).all()


@pytest.mark.parametrize(
    "freq, days, expected",
    [
        # last value per day: three rows on day 0, two on day 1
        ("1D", [0, 0, 0, 1, 1], [3.0, NAN, NAN, 5.0, NAN]),
        ("0D", [0, 0, 0, 1, 1], [3.0, NAN, NAN, 5.0, NAN]),
        # 2024-01-31 and 2024-02-01: two months, one quarter
        ("M", [30, 31, 31, 31, 31], [1.0, 5.0, NAN, NAN, NAN]),
        ("q", [30, 31, 31, 31, 31], [5.0, NAN, NAN, NAN, NAN]),
        # Sunday-anchored weeks: Sat 6th | Sun 7th .. Sat 13th | Sun 14th
        ("1W-SUN", [5, 6, 7, 12, 13], [1.0, 4.0, NAN, NAN, 5.0]),
        # two-week buckets counted from the calendar origin: Dec 25 .. Jan 7 | Jan 8 .. Jan 21
        ("2W", [0, 6, 7, 13, 14], [2.0, NAN, 5.0, NAN, NAN]),
        ("2W-MON", [0, 6, 7, 13, 14], [2.0, NAN, 5.0, NAN, NAN]),
        # rows going back and forth start a new run each time the bucket changes
        ("D", [0, 1, 0, 0, 1], [1.0, 2.0, 4.0, NAN, 5.0]),
        ("year", [0, 400, 401, 800, 800], [1.0, 3.0, NAN, 5.0, NAN]),
    ],
)
def test_bucket_runs(run, freq, days, expected):
    table = make_table({"x": [1.0, 2.0, 3.0, 4.0, 5.0]}, days=days)
    expr = f"TResample($x, '{freq}', 'last')"
    np.testing.assert_array_equal(run(table, [expr])[expr], expected)


def test_minute_buckets_ignore_nanoseconds(run):
    base = int(np.datetime64("2024-03-01T09:30:00", "ns").astype(np.int64))
    ns = [base, base + 1, base + 59 * 10**9 + 999_999_999, base + 60 * 10**9, base + 5 * 60 * 10**9]
    table = pa.table(
        {
            "dt": pa.array(ns, pa.timestamp("ns")),
            "symbol": ["A"] * 5,
            "x": [1.0, 2.0, 3.0, 4.0, 5.0],
        }
    )
    out = run(table, ["TResample($x, 'T', 'sum')", "TResample($x, '5min', 'count')"])
    np.testing.assert_array_equal(out["TResample($x, 'T', 'sum')"], [6.0, NAN, NAN, 4.0, 5.0])
    np.testing.assert_array_equal(out["TResample($x, '5min', 'count')"], [4.0, NAN, NAN, NAN, 1.0])
