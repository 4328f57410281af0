"""Grouping rows by instrument (Utf8 and dictionary symbols) and the symbol column checks.

Grouping is observed through utils.event_driven_weights: a +1 event on a row carries forward only
to later rows of the same group, so a position showing up on a row tells which group it is in.
"""

import numpy as np
import pandas as pd
import pyarrow as pa
import pytest

from vorn_factor_rs._vorn_factor_rs import utils


def utf8(symbols):
    return pa.array(symbols, pa.string())


def dictionary(keys, values, key_type=pa.int32(), value_type=pa.string()):
    return pa.DictionaryArray.from_arrays(pa.array(keys, key_type), pa.array(values, value_type))


def positions(symbol, signals):
    """Positions with a long time-out and no stop, so a position lasts to its group's end."""
    batch = pa.record_batch(
        {"symbol": symbol, "s": pa.array(signals, pa.float64()), "p": pa.array([1.0] * len(signals))}
    )
    return utils.event_driven_weights(batch, "s", "p", 10**9, 1e9).to_pylist()


@pytest.mark.parametrize(
    "symbol, signals, expected",
    [
        # Utf8 B, A, B, C: groups B (rows 0, 2), A (row 1), C (row 3).
        (utf8(["B", "A", "B", "C"]), [1, 0, 0, 0], [1, 0, 1, 0]),
        (utf8(["B", "A", "B", "C"]), [0, 1, 0, 0], [0, 1, 0, 0]),
        # Byte equality: letter case and a trailing blank make other instruments.
        (utf8(["a", "A", "a ", "a"]), [1, 0, 0, 0], [1, 0, 0, 1]),
        # Keys 2, 0, 2 into X, Y, Z: groups Z (rows 0, 2) and X (row 1).
        (dictionary([2, 0, 2], ["X", "Y", "Z"]), [1, 0, 0], [1, 0, 1]),
        (dictionary([2, 0, 2], ["X", "Y", "Z"]), [0, -1, 0], [0, -1, 0]),
        # Two keys with equal strings are two groups; one key is one group.
        (dictionary([0, 1, 0, 1], ["A", "A"]), [1, 0, 0, 0], [1, 0, 1, 0]),
        (utf8(["A", "A", "A", "A"]), [1, 0, 0, 0], [1, 1, 1, 1]),
        # One row forms one group.
        (utf8(["only"]), [1], [1]),
        (dictionary([0], ["only"]), [-1], [-1]),
    ],
)
def test_groups(symbol, signals, expected):
    assert positions(symbol, signals) == expected


def test_dictionary_slice_reads_its_own_keys():
    sliced = dictionary([0, 1, 0, 1, 0], ["A", "B"]).slice(1, 4)  # keys 1, 0, 1, 0
    assert positions(sliced, [1, 0, 0, 0]) == [1, 0, 1, 0]


def test_utf8_slice_reads_its_own_strings():
    sliced = utf8(["x", "B", "A", "B", "C"]).slice(1)
    assert positions(sliced, [1, 0, 0, 0]) == [1, 0, 1, 0]


@pytest.mark.parametrize("encoding", ["utf8", "dictionary"])
def test_large_batch_groups_like_a_small_one(encoding):
    # Large batches are indexed in slices; symbols first seen late, and runs of one symbol across
    # slice borders, must still form one group each, numbered by first appearance.
    rng = np.random.default_rng(1)
    n = 300_000
    ids = rng.integers(0, 60, size=n)
    ids[:5000] = 7  # a long run at the start
    ids[ids == 59] = 58
    ids[250_000] = 59  # seen once, late
    names = np.array([f"sym{i:02d}" for i in range(60)])
    signals = np.where(rng.random(n) < 0.01, rng.choice([-1.0, 1.0], size=n), 0.0)
    symbol = (
        pa.array(names[ids])
        if encoding == "utf8"
        else pa.DictionaryArray.from_arrays(pa.array(ids, pa.int32()), pa.array(names))
    )
    # With no time-out and no stop a position is the instrument's latest event so far.
    expected = pd.Series(np.where(signals == 0, np.nan, signals)).groupby(ids).ffill().fillna(0.0)
    assert positions(symbol, signals) == expected.tolist()


@pytest.mark.parametrize(
    "symbol, type_text",
    [
        (pa.array(["A"], pa.large_string()), "LargeUtf8"),
        (pa.array([1], pa.int64()), "Int64"),
        (pa.array([b"A"], pa.binary()), "Binary"),
        (dictionary([0], ["A"], key_type=pa.int16()), "Dictionary<Int16,Utf8>"),
        (dictionary([0], ["A"], key_type=pa.int64()), "Dictionary<Int64,Utf8>"),
        (dictionary([0], ["A"], value_type=pa.large_string()), "Dictionary<Int32,LargeUtf8>"),
    ],
)
def test_symbol_type_is_refused(symbol, type_text):
    with pytest.raises(ValueError) as info:
        positions(symbol, [0])
    assert str(info.value) == f"symbol column must be Utf8 or Dictionary<Int32,Utf8>, got {type_text}"


@pytest.mark.parametrize(
    "symbol",
    [
        utf8(["A", None, "A"]),
        dictionary([0, None, 0], ["A"]),
        # A key that points at a null dictionary entry is a null symbol too.
        dictionary([0, 1, 0], ["A", None]),
    ],
    ids=["utf8", "dictionary key", "dictionary value"],
)
def test_null_symbols_are_refused(symbol):
    with pytest.raises(ValueError, match="^schema error: symbol must not contain nulls$"):
        positions(symbol, [1, 0, 0])


def test_unused_null_dictionary_entry_is_accepted():
    assert positions(dictionary([0, 0], ["A", None]), [1, 0]) == [1, 1]
