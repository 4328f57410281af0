"""Arrow import and export: key columns, field types, nulls, row order, chunks, utils intake."""

import ctypes
import math

import numpy as np
import pyarrow as pa
import pytest

from vorn_factor_rs import _vorn_factor_rs as native

NAN = math.nan
EVAL = "evaluation error: "


def panel(dt=None, symbol=None, **fields):
    """A table with explicit Arrow arrays; defaults: two rows of symbol "A" on days 0 and 1 (ns)."""
    if dt is None:
        dt = pa.array([0, 86_400 * 10**9], pa.timestamp("ns"))
    if symbol is None:
        symbol = pa.array(["A"] * len(dt), pa.string())
    return pa.table({"dt": dt, "symbol": symbol, **fields})


def same(got, expected):
    return all((g == e) or (g != g and e != e) for g, e in zip(got, expected, strict=True))


def column(table, expr, **kwargs):
    return native._compute_arrow(table, [expr], **kwargs).column(expr).to_pylist()


def dt_nanos(out):
    return out.column("dt").cast(pa.int64()).to_pylist()


@pytest.mark.parametrize("tz", [None, "UTC", "Asia/Tokyo", "-05:30"])
@pytest.mark.parametrize(
    "unit, per_second", [("s", 1), ("ms", 10**3), ("us", 10**6), ("ns", 10**9)]
)
def test_timestamp_units_and_zones_become_utc_nanoseconds(unit, per_second, tz):
    raw = [-3 * per_second - 1, 0, 1_700_000_000 * per_second + 1]
    out = native._compute_arrow(panel(dt=pa.array(raw, pa.timestamp(unit, tz))), [])
    assert out.schema.field("dt").type == pa.timestamp("ns")
    assert dt_nanos(out) == [v * (10**9 // per_second) for v in raw]


def test_timestamp_outside_calendar_becomes_epoch():
    out = native._compute_arrow(panel(dt=pa.array([2**62, 5], pa.timestamp("s"))), [])
    assert dt_nanos(out) == [0, 5 * 10**9]


@pytest.mark.parametrize("string_type", [pa.string(), pa.large_string()])
def test_string_and_large_string_symbols(string_type):
    table = panel(
        dt=pa.array([0, 0, 1, 1], pa.timestamp("s")),
        symbol=pa.array(["b", "a", "b", "a"], string_type),
        x=pa.array([1.0, 2.0, 3.0, 4.0]),
    )
    out = native._compute_arrow(table, ["$x"])
    assert out.column("symbol").to_pylist() == ["a", "a", "b", "b"]
    assert out.column("$x").to_pylist() == [2.0, 4.0, 1.0, 3.0]


@pytest.mark.parametrize(
    "table, message",
    [
        (pa.table({"symbol": ["A"], "x": [1.0]}), "column 'dt' not found"),
        (pa.table({"x": [1.0]}), "column 'dt' not found"),
        (
            pa.table({"DT": pa.array([0], pa.timestamp("s")), "symbol": ["A"]}),
            "column 'dt' not found",
        ),
        (
            pa.table({"dt": pa.array([0], pa.timestamp("s")), "x": [1.0]}),
            "column 'symbol' not found",
        ),
        (
            panel(symbol=pa.array(["A", "A"]).dictionary_encode()),
            "symbol column must be string type (Utf8 or LargeUtf8)",
        ),
        # the symbol type is checked before the date type
        (
            panel(dt=pa.array([0, 1], pa.int64()), symbol=pa.array([1, 2])),
            "symbol column must be string type (Utf8 or LargeUtf8)",
        ),
        (panel(dt=pa.array([0, 1], pa.int64())), "date column must be timestamp type"),
        (panel(dt=pa.array([0, 1], pa.date32())), "date column must be timestamp type"),
        (
            panel(dt=pa.array([0, 1, 2], pa.timestamp("s")), symbol=pa.array(["abc", "x", "ABC"])),
            "symbols 'abc' and 'ABC' differ only in letter case",
        ),
        (
            panel(dt=pa.array([0, 1], pa.timestamp("s")), symbol=pa.array(["Émile", "éMILE"])),
            "symbols 'Émile' and 'éMILE' differ only in letter case",
        ),
    ],
)
def test_key_column_errors(table, message):
    with pytest.raises(native.VornFactorError) as info:
        native._compute_arrow(table, [])
    assert str(info.value) == EVAL + message


@pytest.mark.parametrize(
    "arrow_type",
    [
        pa.int8(), pa.int16(), pa.int32(), pa.int64(), pa.uint8(),
        pa.uint16(), pa.uint32(), pa.uint64(), pa.float32(), pa.float64(),
    ],
)
def test_numeric_types_read_as_doubles_with_nulls_as_nan(arrow_type):
    table = panel(
        dt=pa.array([0, 1, 2], pa.timestamp("s")),
        symbol=pa.array(["A"] * 3),
        vol=pa.array([3, None, 100], arrow_type),
    )
    assert same(column(table, "$vol * 2"), [6.0, NAN, 200.0])


def test_null_slot_reads_nan_not_its_stored_value():
    # validity 0b01: slot 1 is null although its value buffer holds 7.5
    validity = pa.py_buffer(bytes([0b01]))
    values = pa.py_buffer(np.array([1.5, 7.5]).tobytes())
    x = pa.Array.from_buffers(pa.float64(), 2, [validity, values], null_count=1)
    assert same(column(panel(x=x), "$x"), [1.5, NAN])


@pytest.mark.parametrize(
    "arrow_type, values, expected",
    [
        (pa.int64(), [2**53, -(2**53)], [2.0**53, -(2.0**53)]),
        (pa.int64(), [2**53 + 1, 1], [NAN, NAN]),
        (pa.int64(), [1, -(2**53) - 1], [NAN, NAN]),
        (pa.uint64(), [2**63, 1], [NAN, NAN]),
        (pa.uint64(), [2**53, 1], [2.0**53, 1.0]),
    ],
)
def test_64_bit_integers_beyond_exact_doubles_make_the_column_nan(arrow_type, values, expected):
    assert same(column(panel(v=pa.array(values, arrow_type)), "$v"), expected)


def test_big_integer_under_a_null_does_not_spoil_the_column():
    validity = pa.py_buffer(bytes([0b10]))
    values = pa.py_buffer(np.array([2**60, 5], dtype=np.int64).tobytes())
    v = pa.Array.from_buffers(pa.int64(), 2, [validity, values], null_count=1)
    assert same(column(panel(v=v), "$v"), [NAN, 5.0])


@pytest.mark.parametrize(
    "name, values",
    [
        ("flag", pa.array([True, False])),
        ("half", pa.array(np.array([1.0, 2.0], dtype=np.float16))),
        ("text", pa.array(["1", "2"])),
        ("day", pa.array([1, 2], pa.date32())),
        ("enc", pa.array([1.0, 2.0]).dictionary_encode()),
        ("big", pa.array([1, 2], pa.decimal128(5, 0))),
    ],
)
def test_other_column_types_are_ignored(name, values):
    table = panel(x=pa.array([1.0, 2.0]), **{name: values})
    out = native._compute_arrow(table, [f"${name}", "$x"])
    assert same(out.column(f"${name}").to_pylist(), [NAN, NAN])
    assert out.column("$x").to_pylist() == [1.0, 2.0]


@pytest.mark.parametrize("name", ["vol", "$vol", "$$vol", "  $$ vol  ", "VOL"])
def test_field_names_are_normalised(name):
    table = panel(**{name: pa.array([1, 2], pa.int64())})
    assert column(table, "$vol") == [1.0, 2.0]


def test_later_column_with_the_same_normalised_name_wins():
    table = panel(close=pa.array([1.0, 2.0]), **{"$Close": pa.array([10.0, 20.0])})
    assert column(table, "$CLOSE") == [10.0, 20.0]


def test_rows_are_grouped_by_symbol_and_keep_table_order_inside():
    table = panel(
        dt=pa.array([5, 3, 9, 1, 4], pa.timestamp("s")),
        symbol=pa.array(["B", "A", "B", "A", "A"]),
        x=pa.array([0.0, 1.0, 2.0, 3.0, 4.0]),
    )
    out = native._compute_arrow(table, ["$x"])
    assert out.column("symbol").to_pylist() == ["A", "A", "A", "B", "B"]
    assert dt_nanos(out) == [s * 10**9 for s in [3, 1, 4, 5, 9]]
    assert out.column("$x").to_pylist() == [1.0, 3.0, 4.0, 0.0, 2.0]
    # the out-of-order dates of A feed the rolling window in table order
    assert out.column("$x").to_pylist() == column(table, "Ref($x, 0)")
    assert same(column(table, "Ref($x, 1)"), [NAN, 1.0, 3.0, NAN, 0.0])


def test_date_ordered_and_symbol_ordered_tables_agree():
    """Rows in date order, whose symbol sequence breaks its pattern (a symbol missing on a date,
    one appearing late, one twice on a date), give each instrument the rows of a symbol-ordered
    copy of the table, in the same order."""
    days = [0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3]
    syms = ["A", "B", "C", "A", "C", "A", "B", "C", "D", "A", "B", "B", "C"]
    by_date = panel(dt=pa.array([d * 86_400 for d in days], pa.timestamp("s")),
                    symbol=pa.array(syms), x=pa.array([float(i) for i in range(len(days))]))
    by_symbol = by_date.take(sorted(range(len(days)), key=lambda i: (syms[i], i)))
    factors = ["$x", "Mean($x, 2)"]
    assert native._compute_arrow(by_date, factors).equals(native._compute_arrow(by_symbol, factors))


def test_chunked_and_sliced_tables_read_the_logical_rows():
    full = panel(
        dt=pa.array(list(range(6)), pa.timestamp("s")),
        symbol=pa.array(["A", "B", "A", "B", "A", "B"]),
        x=pa.array([0.0, 1.0, 2.0, 3.0, 4.0, 5.0]),
        n=pa.array([0, None, 2, 3, None, 5], pa.int32()),
    )
    # batches that start mid-array: every column chunk carries an offset
    chunked = pa.Table.from_batches(full.slice(1).to_batches(max_chunksize=2))
    assert chunked.num_rows == 5 and len(chunked.to_batches()) == 3
    out = native._compute_arrow(chunked, ["$x", "$n"])
    assert out.column("symbol").to_pylist() == ["A", "A", "B", "B", "B"]
    assert out.column("$x").to_pylist() == [2.0, 4.0, 1.0, 3.0, 5.0]
    assert same(out.column("$n").to_pylist(), [2.0, NAN, NAN, 3.0, 5.0])


class DuckTable:
    """A table-like object handing over the given batches (pyarrow drops empty ones itself)."""

    def __init__(self, schema, batches):
        self.schema = schema
        self._batches = batches

    def to_batches(self):
        return self._batches


def test_batch_without_rows_gives_an_empty_result():
    batch = pa.record_batch(
        {
            "dt": pa.array([], pa.timestamp("ns")),
            "symbol": pa.array([], pa.string()),
            "x": pa.array([], pa.float64()),
        }
    )
    out = native._compute_arrow(DuckTable(batch.schema, [batch]), ["$x"])
    assert out.num_rows == 0 and out.column_names == ["dt", "symbol", "$x"]
    assert out.schema.field("symbol").type == pa.dictionary(pa.int32(), pa.string())


def test_pandas_output_has_categorical_symbols_and_naive_nanosecond_dates():
    table = panel(
        dt=pa.array([0, 0], pa.timestamp("s", "Europe/Paris")),
        symbol=pa.array(["B", "A"]),
        x=pa.array([1.0, 2.0]),
    )
    frame = native._compute_arrow(table, ["$x"], output="pandas")
    assert str(frame["symbol"].dtype) == "category"
    assert list(frame["symbol"].cat.categories) == ["A", "B"]
    assert frame["symbol"].tolist() == ["A", "B"]
    assert str(frame["dt"].dtype) == "datetime64[ns]"
    assert frame["$x"].tolist() == [2.0, 1.0]


def test_failure_while_reading_batches_is_an_arrow_read_error():
    table = panel(x=pa.array([1.0, 2.0]))

    def batches():
        yield table.to_batches()[0]
        raise ValueError("disk on fire")

    with pytest.raises(RuntimeError, match="^Arrow read: .*disk on fire") as info:
        native._compute_arrow(DuckTable(table.schema, batches()), ["$x"])
    assert type(info.value) is RuntimeError


# --- record batch intake of the utils functions -------------------------------------------------

# A private prototype: ctypes.pythonapi's function objects are shared with every other module.
_capsule_new = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)(
    ("PyCapsule_New", ctypes.pythonapi)
)
_dummy = ctypes.c_int64(0)
_names = {}  # a capsule borrows its name: keep every name alive


def capsule(name):
    """A capsule around a dummy pointer; it is refused before the pointer is read."""
    if name is not None:
        name = ctypes.addressof(_names.setdefault(name, ctypes.create_string_buffer(name)))
    return _capsule_new(ctypes.addressof(_dummy), name, None)


class Provider:
    """Implements only the PyCapsule protocol, with fresh capsules from `make` on every call."""

    def __init__(self, make):
        self._make = make

    def __arrow_c_array__(self, requested_schema=None):
        return self._make()


def small_batch():
    return pa.record_batch({"symbol": ["A"], "dt": pa.array([1], pa.int64()), "f": [1.0]})


@pytest.mark.parametrize(
    "batch, error, message",
    [
        (
            {"symbol": ["A"]},
            TypeError,
            "Expected instance of pyarrow.lib.RecordBatch, got builtins.dict",
        ),
        (
            pa.table({"f": [1.0]}),
            TypeError,
            "Expected instance of pyarrow.lib.RecordBatch, got pyarrow.lib.Table",
        ),
        (Provider(lambda: [1, 2]), TypeError, "Expected __arrow_c_array__ to return a tuple."),
        (
            Provider(lambda: (capsule(None), capsule(b"arrow_array"))),
            TypeError,
            "Expected schema PyCapsule to have name set.",
        ),
        (
            Provider(lambda: (capsule(b"arrow_array"), capsule(b"arrow_array"))),
            TypeError,
            "Expected name 'arrow_schema' in PyCapsule, instead got 'arrow_array'",
        ),
        (
            Provider(lambda: small_batch().__arrow_c_array__()[::-1]),
            TypeError,
            "Expected name 'arrow_schema' in PyCapsule, instead got 'arrow_array'",
        ),
        (pa.array([1.0, 2.0]), TypeError, "Expected Struct type from __arrow_c_array."),
    ],
)
def test_utils_intake_errors(batch, error, message):
    with pytest.raises(error) as info:
        native.utils.ts_norm(batch, "f", [])
    assert str(info.value) == message


def test_utils_intake_refuses_capsules_already_consumed():
    capsules = small_batch().__arrow_c_array__()
    provider = Provider(lambda: capsules)
    with pytest.raises(native.VornFactorError):
        native.utils.ts_norm(provider, "f", [])
    with pytest.raises(RuntimeError, match="^Arrow FFI: the schema capsule was already consumed$"):
        native.utils.ts_norm(provider, "f", [])


def test_utils_intake_propagates_the_providers_own_error():
    class Broken:
        def __arrow_c_array__(self):
            raise KeyError("no array today")

    with pytest.raises(KeyError, match="no array today"):
        native.utils.cs_sorting_weights(Broken(), "f", 0.1, 0.1, "equal")


@pytest.mark.parametrize(
    "batch",
    [small_batch(), Provider(lambda: small_batch().__arrow_c_array__()), small_batch().slice(0, 1)],
)
def test_utils_take_in_a_valid_batch(batch):
    # The batch is accepted; the normalisation kernel behind the intake is not wired yet.
    with pytest.raises(native.VornFactorError, match="^evaluation error: ts_norm is not available"):
        native.utils.ts_norm(batch, "f", [])
