"""The compute pipeline: output schema and row order, names, fill, failures per instrument."""

import math

import numpy as np
import pyarrow as pa
import pytest

from conftest import make_table
from vorn_factor_rs import _vorn_factor_rs as native

NAN = math.nan


def test_output_schema_and_row_order():
    # Rows arrive ordered by date; they come back grouped by symbol byte order, input order inside.
    symbols = ["c", "B", "AB", "1", "c", "B", "AB", "1"]
    table = make_table({"x": [float(i) for i in range(8)]}, symbols=symbols, days=[1, 1, 1, 1, 0, 0, 0, 0])
    out = native._compute_arrow(table, ["$x"])
    assert out.schema.field("dt").type == pa.timestamp("ns")
    assert out.schema.field("symbol").type == pa.dictionary(pa.int32(), pa.string())
    assert not out.schema.field("dt").nullable and not out.schema.field("symbol").nullable
    assert out.schema.field("$x").type == pa.float64() and out.schema.field("$x").nullable
    assert out.column("symbol").to_pylist() == ["1", "1", "AB", "AB", "B", "B", "c", "c"]
    assert out.column("$x").to_pylist() == [3.0, 7.0, 2.0, 6.0, 1.0, 5.0, 0.0, 4.0]
    day_ns = 86_400 * 10**9
    base = np.datetime64("2024-01-01", "ns").astype(np.int64)
    assert out.column("dt").cast(pa.int64()).to_pylist() == [base + day_ns, base] * 4
    assert out.column("symbol").chunk(0).dictionary.to_pylist() == ["1", "AB", "B", "c"]


@pytest.mark.parametrize(
    "factors, names, expected_columns",
    [
        ([" $x  + 1", "$x"], None, [" $x  + 1", "$x"]),
        (["$x", "$x * 2"], ["a"], ["a"]),
        (["$x", "$x * 2"], ["a", "b"], ["a", "b"]),
        ([], None, []),
    ],
)
def test_factor_names(factors, names, expected_columns):
    out = native._compute_arrow(make_table({"x": [1.0, 2.0]}), factors, factor_names=names)
    assert out.column_names == ["dt", "symbol"] + expected_columns


def test_more_names_than_factors_is_refused():
    with pytest.raises(native.VornFactorError, match="factor_names has 2 entries but factors has 1"):
        native._compute_arrow(make_table({"x": [1.0]}), ["$x"], factor_names=["a", "b"])


def test_unknown_field_gives_nan_or_fill(run):
    table = make_table({"x": [1.0, NAN]})
    assert np.isnan(run(table, ["$nope + 1"])["$nope + 1"]).all()
    out = run(table, ["$nope + 1", "$x"], fill_na_value=0.0)
    np.testing.assert_array_equal(out["$nope + 1"], [0.0, 0.0])
    np.testing.assert_array_equal(out["$x"], [1.0, 0.0])


def test_compile_error_is_raised_before_evaluation():
    with pytest.raises(native.VornFactorError, match="^unknown operator: Foo$"):
        native._compute_arrow(make_table({"x": [1.0]}), ["$x", "Foo($x)", "Bar($x)"])


def test_shared_variables_and_field_spellings(run):
    table = make_table({"Close": [2.0, 4.0]})
    out = run(table, ["x = $close * 2\ny = x + 1\ny / x", "Feature(' $CLOSE ') - PFeature('close')"])
    np.testing.assert_array_equal(out["x = $close * 2\ny = x + 1\ny / x"], [1.25, 1.125])
    np.testing.assert_array_equal(out["Feature(' $CLOSE ') - PFeature('close')"], [0.0, 0.0])


def test_mask_places_other_instrument_on_own_dates(run):
    table = make_table(
        {"x": [1.0, 2.0, 3.0, 10.0, 30.0]}, symbols=["A", "A", "A", "B", "B"], days=[0, 1, 2, 0, 2]
    )
    out = run(table, ["Mask($x, 'b')"])["Mask($x, 'b')"]
    np.testing.assert_array_equal(out, [10.0, NAN, 30.0, 10.0, 30.0])


def test_change_instrument_without_such_symbol_is_nan(run):
    table = make_table({"x": [1.0, 2.0]})
    assert np.isnan(run(table, ["ChangeInstrument('ZZ', $x)"])["ChangeInstrument('ZZ', $x)"]).all()


def test_duplicate_timestamp_rows_both_take_part_in_root_cross_section(run):
    table = make_table({"x": [1.0, 3.0, 2.0]}, symbols=["A", "A", "B"], days=[0, 0, 0])
    np.testing.assert_allclose(run(table, ["CSRank($x)"])["CSRank($x)"], [1 / 3, 1.0, 2 / 3])


def test_pandas_output():
    out = native._compute_arrow(make_table({"x": [1.0, 2.0]}), ["$x + 1"], output="pandas")
    assert list(out.columns) == ["dt", "symbol", "$x + 1"]
    assert out["$x + 1"].tolist() == [2.0, 3.0]
