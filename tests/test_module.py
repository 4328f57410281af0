"""The module surface: signatures, argument binding and conversion, the exception class, utils."""

import importlib
import inspect
import sys

import numpy as np
import pyarrow as pa
import pytest

import vorn_factor_rs
from conftest import make_table
from vorn_factor_rs import _vorn_factor_rs as native

UTILS_SIGNATURES = {
    "ts_norm": "(batch, factor, methods)",
    "cs_sorting_weights": "(batch, factor, top_pct, bottom_pct, weighting_method)",
    "event_driven_weights": "(batch, factor, price_column, timeout_bars, stoploss_bp)",
    "direct_exposure_weights": (
        "(batch, factor, normalize_method, leverage, risk_neutral, max_weight, min_weight)"
    ),
}


@pytest.fixture(scope="module")
def table():
    return make_table({"x": [1.0, 2.0]})


@pytest.mark.parametrize(
    "function, signature",
    [
        (
            native._compute_arrow,
            "(table, factors, factor_names=None, fill_na_value=None, output='pyarrow')",
        ),
        (
            native._analyze_ic_arrow,
            "(table, factor, label, dropna=False, ann_factor=252.0, by_date=True, workers=0, "
            "winsor=0.0, cs_zscore=False, norm='none', norm_q=0.05, groups=5, segments=None)",
        ),
        (native.get_operators, "(category=None)"),
    ]
    + [(getattr(native.utils, name), sig) for name, sig in UTILS_SIGNATURES.items()],
)
def test_text_signatures(function, signature):
    assert str(inspect.signature(function)) == signature


@pytest.mark.parametrize(
    "function, first_line",
    [
        (
            native._compute_arrow,
            "Compute factor expressions. Input/output are pyarrow.Table objects.",
        ),
        (
            native._analyze_ic_arrow,
            "Analyze IC. Input is a pyarrow.Table, returns structured Python dict.",
        ),
    ],
)
def test_docstring_bodies(function, first_line):
    assert function.__doc__.splitlines()[0] == first_line


def test_module_attributes_and_package_reexports():
    public = [name for name in vars(native) if not name.startswith("__")]
    assert public == [
        "_compute_arrow", "_analyze_ic_arrow", "get_operators", "VornFactorError", "utils"
    ]
    assert vorn_factor_rs.VornFactorError is native.VornFactorError
    assert vorn_factor_rs.get_operators is native.get_operators
    assert vorn_factor_rs.utils is native.utils


def test_utils_submodule_is_registered_under_its_dotted_name():
    dotted = "vorn_factor_rs._vorn_factor_rs.utils"
    assert sys.modules[dotted] is native.utils
    assert importlib.import_module(dotted) is native.utils
    from vorn_factor_rs._vorn_factor_rs.utils import ts_norm

    assert ts_norm is native.utils.ts_norm
    assert [n for n in vars(native.utils) if not n.startswith("__")] == list(UTILS_SIGNATURES)


def test_vorn_factor_error_class():
    cls = native.VornFactorError
    assert issubclass(cls, RuntimeError)
    assert cls.__module__ == "vorn_factor_rs" and cls.__name__ == "VornFactorError"
    assert cls.__doc__ is None
    with pytest.raises(RuntimeError) as info:
        native._compute_arrow(make_table({"x": [1.0]}), ["Foo($x)"])
    assert type(info.value) is cls
    assert info.value.args == ("unknown operator: Foo",)
    assert str(info.value) == "unknown operator: Foo"


def test_same_call_positionally_and_by_keyword(table):
    positional = native._compute_arrow(table, ["$x"], None, 0.0, "pyarrow")
    keywords = native._compute_arrow(
        output="pyarrow", fill_na_value=0.0, factors=["$x"], table=table
    )
    assert positional.equals(keywords)
    assert native.get_operators("transform") == native.get_operators(category="transform")


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda t: native._compute_arrow(t, ["$x"], bogus=1),
            "_compute_arrow() got an unexpected keyword argument 'bogus'",
        ),
        (
            lambda t: native._compute_arrow(t, ["$x"], factors=["$x"]),
            "_compute_arrow() got multiple values for argument 'factors'",
        ),
        (
            lambda t: native._compute_arrow(t),
            "_compute_arrow() missing 1 required positional argument: 'factors'",
        ),
        (
            lambda t: native._analyze_ic_arrow(t),
            "_analyze_ic_arrow() missing 2 required positional arguments: 'factor' and 'label'",
        ),
        (
            lambda t: native.get_operators("a", "b"),
            "get_operators() takes from 0 to 1 positional arguments but 2 were given",
        ),
        (
            lambda t: native._compute_arrow(t, [], None, None, "pyarrow", 1),
            "_compute_arrow() takes from 2 to 5 positional arguments but 6 were given",
        ),
        (
            lambda t: native.utils.ts_norm(t, "x", [], 1),
            "ts_norm() takes 3 positional arguments but 4 were given",
        ),
        (
            lambda t: native.utils.cs_sorting_weights(t, "x", 0.1, 0.1),
            "cs_sorting_weights() missing 1 required positional argument: 'weighting_method'",
        ),
    ],
)
def test_binding_errors(table, call, message):
    with pytest.raises(TypeError) as info:
        call(table)
    assert str(info.value) == message


@pytest.mark.parametrize(
    "call, param, reason",
    [
        (lambda t: native._compute_arrow(t, "$x"), "factors", "Can't extract `str` to `Vec`"),
        (lambda t: native._compute_arrow(t, 5), "factors", None),
        (lambda t: native._compute_arrow(t, ["$x", 1]), "factors", None),
        (
            lambda t: native._compute_arrow(t, ["$x"], factor_names="a"),
            "factor_names",
            "Can't extract `str` to `Vec`",
        ),
        (lambda t: native._compute_arrow(t, ["$x"], fill_na_value="abc"), "fill_na_value", None),
        (lambda t: native._compute_arrow(t, ["$x"], output=None), "output", None),
        # the first bad argument in parameter order is the one reported
        (lambda t: native._compute_arrow(t, "$x", output=None), "factors", None),
        (lambda t: native._analyze_ic_arrow(t, 1, "$x"), "factor", None),
        (lambda t: native._analyze_ic_arrow(t, "$x", "$x", dropna=1), "dropna", None),
        (lambda t: native._analyze_ic_arrow(t, "$x", "$x", by_date=None), "by_date", None),
        (lambda t: native._analyze_ic_arrow(t, "$x", "$x", groups=2.0), "groups", None),
        (lambda t: native._analyze_ic_arrow(t, "$x", "$x", norm_q="0.1"), "norm_q", None),
        (lambda t: native._analyze_ic_arrow(t, "$x", "$x", segments=[]), "segments", None),
        (lambda t: native.get_operators(category=1), "category", None),
    ],
)
def test_conversion_errors_name_the_parameter(table, call, param, reason):
    with pytest.raises(TypeError) as info:
        call(table)
    error = info.value
    assert isinstance(error.__cause__, TypeError)
    assert error.__context__ is error.__cause__
    assert str(error) == f"argument '{param}': {error.__cause__}"
    if reason is not None:
        assert str(error.__cause__) == reason


@pytest.mark.parametrize("workers", [-1, 2**64])
def test_unsigned_out_of_range_is_overflow_without_prefix(table, workers):
    with pytest.raises(OverflowError) as info:
        native._analyze_ic_arrow(table, "$x", "$x", workers=workers)
    assert not str(info.value).startswith("argument")


class FloatLike:
    def __float__(self):
        return 7.0


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"fill_na_value": 7}, 7.0),
        ({"fill_na_value": np.float32(7.0)}, 7.0),
        ({"fill_na_value": FloatLike()}, 7.0),
        ({"fill_na_value": None}, None),
    ],
)
def test_fill_value_goes_through_the_float_protocol(kwargs, expected):
    out = native._compute_arrow(make_table({"x": [1.0, float("nan")]}), ("$x",), **kwargs)
    value = out.column("$x").to_pylist()[1]
    assert value == expected if expected is not None else value != value


@pytest.mark.parametrize("output", ["", "Pandas", "arrow"])
def test_any_output_but_pandas_gives_a_table(table, output):
    assert isinstance(native._compute_arrow(table, ["$x"], output=output), pa.Table)


@pytest.mark.parametrize(
    "kwargs",
    [
        {"dropna": np.bool_(True), "by_date": False, "cs_zscore": np.bool_(False)},
        {"workers": np.uint8(3), "groups": True, "ann_factor": 12, "winsor": np.float64(0.1)},
        {"segments": {"2024": ("2024-01-01", "2024-12-31")}, "norm": "zscore"},
    ],
)
def test_analysis_arguments_are_accepted(table, kwargs):
    result = native._analyze_ic_arrow(table, "$x", "Ref($x, -1) / $x - 1", **kwargs)
    assert list(result) == ["atomic", "summaries"]


@pytest.mark.parametrize(
    "call",
    [
        lambda t: native._compute_arrow(t, ["$x"]),
        lambda t: native._analyze_ic_arrow(t, "$x", "$x"),
    ],
)
def test_table_without_batches_is_empty_input(call):
    empty = pa.Table.from_batches([], make_table({"x": [1.0]}).schema)
    with pytest.raises(ValueError, match="^empty input$"):
        call(empty)


def test_table_object_errors_propagate_as_raised():
    with pytest.raises(AttributeError, match="to_batches"):
        native._compute_arrow(object(), ["$x"])
