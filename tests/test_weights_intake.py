"""What the three weight functions share: the two intake forms of the batch, their capsule
messages, argument conversion in parameter order, signatures and calls from several threads."""

import ctypes
import inspect
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pyarrow as pa
import pytest

from vorn_factor_rs._vorn_factor_rs import utils

BATCH = pa.record_batch(
    {
        "dt": pa.array([1, 1, 1, 1, 2, 2, 2], pa.int64()),
        "symbol": pa.array(["a", "b", "c", "d", "a", "b", "c"]),
        "f": pa.array([3.0, 1.0, 4.0, 1.5, 9.0, 2.0, 6.0]),
        "s": pa.array([1.0, -1.0, 0.0, 1.0, 0.0, 0.0, 1.0]),
        "p": pa.array([10.0, 20.0, 30.0, 40.0, 10.0, 20.0, 30.0]),
    }
)

# Valid arguments after the batch, per function.
CALLS = {
    "cs_sorting_weights": ("f", 0.25, 0.25, "rank_weighted"),
    "event_driven_weights": ("s", "p", 3, 50.0),
    "direct_exposure_weights": ("f", "zscore", 1.0, True, 0.4, 0.0),
}


def call(name, batch, *args):
    return getattr(utils, name)(batch, *(args or CALLS[name]))


class CapsulesOnly:
    """Offers the batch through the PyCapsule protocol alone."""

    def __init__(self, batch, result=None):
        self.batch, self.result = batch, result

    def __arrow_c_array__(self, requested_schema=None):
        return self.result if self.result is not None else self.batch.__arrow_c_array__()


_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
_POINTEE = ctypes.c_int(0)
_OTHER_NAME = b"other"


def foreign_capsule(name):
    """A capsule that no Arrow producer made (its pointer must never be read)."""
    return _capsule_new(ctypes.addressof(_POINTEE), name, None)


@pytest.fixture(params=sorted(CALLS))
def name(request):
    return request.param


def test_intake_forms_agree(name):
    expected = call(name, BATCH)
    assert expected.type == pa.float64() and len(expected) == BATCH.num_rows
    assert call(name, CapsulesOnly(BATCH)).equals(expected)


def test_sliced_batch_reads_its_own_rows(name):
    # Offsets of the struct and of its children (values, strings, validity) must all apply.
    wide = pa.Table.from_batches([BATCH] * 3).combine_chunks().to_batches()[0]
    sliced = wide.slice(BATCH.num_rows, BATCH.num_rows)
    expected = call(name, BATCH)
    assert call(name, sliced).equals(expected)
    assert call(name, CapsulesOnly(sliced)).equals(expected)


def test_nulls_outside_a_slice_are_not_seen(name):
    holes = pa.record_batch(
        {column: pa.array([None] * BATCH.num_rows, BATCH.schema.field(column).type) for column in BATCH.schema.names}
    )
    wide = pa.Table.from_batches([holes, BATCH]).combine_chunks().to_batches()[0]
    assert call(name, wide.slice(BATCH.num_rows)).equals(call(name, BATCH))
    with pytest.raises(ValueError, match="must not contain nulls"):
        call(name, wide.slice(BATCH.num_rows - 1))


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: CapsulesOnly(None, result=[1, 2]), "Expected __arrow_c_array__ to return a tuple."),
        (lambda: CapsulesOnly(None, result=(foreign_capsule(None), foreign_capsule(None))),
         "Expected schema PyCapsule to have name set."),
        (lambda: CapsulesOnly(None, result=(foreign_capsule(_OTHER_NAME), foreign_capsule(None))),
         "Expected name 'arrow_schema' in PyCapsule, instead got 'other'"),
        (lambda: CapsulesOnly(None, result=(BATCH.schema.__arrow_c_schema__(), foreign_capsule(_OTHER_NAME))),
         "Expected name 'arrow_array' in PyCapsule, instead got 'other'"),
        (lambda: pa.array([1.0, 2.0]), "Expected Struct type from __arrow_c_array."),
        (lambda: {"dt": [1]}, "Expected instance of pyarrow.lib.RecordBatch, got builtins.dict"),
        (lambda: pa.Table.from_batches([BATCH]), "Expected instance of pyarrow.lib.RecordBatch, got pyarrow.lib.Table"),
    ],
)
def test_intake_refusals(name, make, message):
    with pytest.raises(TypeError) as info:
        call(name, make())
    assert str(info.value) == message


@pytest.mark.parametrize(
    "name, args, error, message",
    [
        ("cs_sorting_weights", (1, 0.2, 0.2, "equal"), TypeError, "argument 'factor': "),
        ("cs_sorting_weights", ("f", "x", "y", 3), TypeError, "argument 'top_pct': "),
        ("cs_sorting_weights", ("f", 0.2, None, "equal"), TypeError, "argument 'bottom_pct': "),
        ("cs_sorting_weights", ("f", 0.2, 0.2, 1), TypeError, "argument 'weighting_method': "),
        ("event_driven_weights", ("s", b"p", 3, 1.0), TypeError, "argument 'price_column': "),
        ("event_driven_weights", ("s", "p", 1.5, 1.0), TypeError, "argument 'timeout_bars': "),
        ("event_driven_weights", ("s", "p", 3, "1"), TypeError, "argument 'stoploss_bp': "),
        ("direct_exposure_weights", ("f", None, 1.0, True, 1.0, 0.0), TypeError, "argument 'normalize_method': "),
        ("direct_exposure_weights", ("f", "rank", [], True, 1.0, 0.0), TypeError, "argument 'leverage': "),
        ("direct_exposure_weights", ("f", "rank", 1.0, 1, 1.0, 0.0), TypeError, "argument 'risk_neutral': "),
        ("direct_exposure_weights", ("f", "rank", 1.0, True, "1", 0.0), TypeError, "argument 'max_weight': "),
        ("direct_exposure_weights", ("f", "rank", 1.0, True, 1.0, None), TypeError, "argument 'min_weight': "),
    ],
)
def test_arguments_are_converted_before_the_batch(name, args, error, message):
    # The batch is not a batch at all: the bad argument is still what is reported.
    with pytest.raises(error) as info:
        getattr(utils, name)(object(), *args)
    assert str(info.value).startswith(message)
    assert isinstance(info.value.__cause__, TypeError)


def test_negative_timeout_is_an_overflow_without_prefix():
    with pytest.raises(OverflowError) as info:
        utils.event_driven_weights(BATCH, "s", "p", -1, 1.0)
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize(
    "name, args",
    [
        ("cs_sorting_weights", ("f", np.float32(0.25), 1 / 4, "rank_weighted")),
        ("event_driven_weights", ("s", "p", np.uint8(3), np.int64(50))),
        ("direct_exposure_weights", ("f", "zscore", 1, np.bool_(True), np.float64(0.4), 0)),
    ],
)
def test_numbers_and_flags_by_protocol(name, args):
    assert call(name, BATCH, *args).equals(call(name, BATCH))


def test_keywords_and_signatures(name):
    params = list(inspect.signature(getattr(utils, name)).parameters)
    assert params[0] == "batch" and len(params) == 1 + len(CALLS[name])
    kwargs = dict(zip(params, (BATCH,) + CALLS[name]))
    assert getattr(utils, name)(**kwargs).equals(call(name, BATCH))


def test_calls_from_many_threads(name):
    rng = np.random.default_rng(7)
    n, dates = 20_000, 50
    batch = pa.record_batch(
        {
            "dt": pa.array(np.repeat(np.arange(dates), n // dates), pa.int64()),
            "symbol": pa.array([f"S{i % 400}" for i in range(n)]),
            "f": pa.array(rng.normal(size=n)),
            "s": pa.array(rng.choice([-1.0, 0.0, 0.0, 0.0, 1.0], size=n)),
            "p": pa.array(100 + rng.normal(size=n).cumsum() * 0.01),
        }
    )
    expected = call(name, batch)
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: call(name, batch), range(8)))
    assert all(r.equals(expected) for r in results)
