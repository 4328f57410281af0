"""Shared builders: small panels as pyarrow tables and a compute call returning NumPy columns."""

import numpy as np
import pyarrow as pa
import pytest

from vorn_factor_rs import _vorn_factor_rs as native

DAY_NS = 86_400 * 10**9


def make_table(columns, symbols=None, days=None):
    """A pyarrow table from float columns; one instrument "A" with daily dates by default.

    symbols: one symbol per row; days: one day number (since 2024-01-01) per row.
    """
    n = len(next(iter(columns.values()))) if columns else len(symbols or [])
    symbols = symbols if symbols is not None else ["A"] * n
    days = days if days is not None else list(range(n))
    base = int(np.datetime64("2024-01-01", "ns").astype(np.int64))
    data = {
        "dt": pa.array([base + d * DAY_NS for d in days], pa.timestamp("ns")),
        "symbol": pa.array(symbols, pa.string()),
    }
    for name, values in columns.items():
        data[name] = pa.array(values, pa.float64())
    return pa.table(data)


def compute(table, factors, **kwargs):
    """Runs _compute_arrow and returns {column name: numpy array} for the factor columns."""
    out = native._compute_arrow(table, factors, **kwargs)
    return {name: out.column(name).to_numpy() for name in out.column_names[2:]}


@pytest.fixture
def table_of():
    return make_table


@pytest.fixture
def run():
    return compute


def compile_error(expr):
    """The message of the VornFactorError raised while compiling `expr` on a one-row table."""
    with pytest.raises(native.VornFactorError) as info:
        native._compute_arrow(make_table({"x": [1.0]}), [expr])
    return str(info.value)
