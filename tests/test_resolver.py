"""Resolver: operator lookup, argument checks with their exact messages, and node construction."""

import math

import numpy as np
import pytest

from conftest import compile_error, compute, make_table
from vorn_factor_rs import _vorn_factor_rs as native

X = [0.0, 1.0, 2.0, -3.0, math.nan]


def has_operator(name):
    return any(r["name"] == name for r in native.get_operators())


@pytest.mark.parametrize(
    "named, infix",
    [
        ("Add($x, 2)", "$x + 2"),
        ("Sub(2, $x)", "2 - $x"),
        ("Mul($x, 3)", "$x * 3"),
        ("Div(2, $x)", "2 / $x"),
        ("Power($x, 3)", "$x ** 3"),
        ("Gt($x, 1)", "$x > 1"),
        ("Ge($x, 1)", "$x >= 1"),
        ("Lt($x, 1)", "$x < 1"),
        ("Le($x, 1)", "$x <= 1"),
        ("Eq($x, 1)", "$x == 1"),
        ("Ne($x, 1)", "$x != 1"),
        ("And($x, $x > 0)", "$x & ($x > 0)"),
        ("Or($x, $x > 0)", "$x | ($x > 0)"),
        ("Not($x)", "~$x"),
        ("If($x > 0, $x, -$x)", "($x > 0) * $x + ($x <= 0) * -$x"),
        ("GREATER($x, 1)", "If($x >= 1, $x, 1)"),
        ("less($x, 1)", "If($x <= 1, $x, 1)"),
        ("Abs($x)", "If($x < 0, -$x, $x)"),
    ],
)
def test_named_operators_build_the_same_nodes_as_infix(named, infix):
    out = compute(make_table({"x": X}), [named, infix])
    np.testing.assert_array_equal(out[named][:4], out[infix][:4])


@pytest.mark.parametrize(
    "expr, message",
    [
        # arity and argument kinds
        ("Mean($x)", "mean expects 2 arguments, got 1"),
        ("If($x, $x)", "if expects 3 arguments, got 2"),
        ("Not($x, 1)", "not expects 1 arguments, got 2"),
        ("TResample($x, 'D')", "tresample expects 3 arguments, got 2"),
        ("CSScale($x, 1, 2)", "CSScale expects 1 or 2 args, got 3"),
        ("CSScale()", "CSScale expects 1 or 2 args, got 0"),
        ("Mean('x', 5)", "argument 0 of mean must be an expression"),
        ("Mean($x, '5')", "argument 1 of mean must be an expression"),
        ("Mask('B', $x)", "argument 0 of mask must be an expression"),
        ("Mean($x, $n)", "argument 1 of mean must be a numeric constant"),
        ("Mean($x, 2 + 3)", "argument 1 of mean must be a numeric constant"),
        ("Mean($x, --5)", "argument 1 of mean must be a numeric constant"),
        ("CSScale($x, $y)", "argument 1 of csscale must be a numeric constant"),
        ("Feature($x)", "argument 0 of feature must be a string literal"),
        ("ChangeInstrument($x, 'B')", "argument 0 of changeinstrument must be a string literal"),
        ("Rolling($x, 5, 5)", "argument 2 of rolling must be a string literal"),
        # windows
        ("Mean($x, 2.5)", "expected an integer window, got 2.5"),
        ("Ref($x, -0.5)", "expected an integer window, got -0.5"),
        ("Mean($x, nan)", "window must be a finite number"),
        ("Std($x, -inf)", "window must be a finite number"),
        ("Mean($x, -1)", "mean requires window >= 0, got -1"),
        ("Mean($x, -2 )", "mean requires window >= 0, got -2"),
        ("Skew($x, -1)", "skew requires window >= 0, got -1"),
        ("Corr($x, $x, -3)", "corr requires window >= 0, got -3"),
        # spans and quantiles
        ("EMA($x, -1)", "ema requires a finite non-negative span n (0 = expanding), got -1"),
        ("EMA($x, inf)", "ema requires a finite non-negative span n (0 = expanding), got inf"),
        ("Quantile($x, 10, 1.5)", "quantile requires q in [0, 1], got 1.5"),
        ("Quantile($x, 10, -0.25)", "quantile requires q in [0, 1], got -0.25"),
        ("Quantile($x, 10, nan)", "quantile requires q in [0, 1], got NaN"),
        # Rolling
        ("Rolling($x, 0, 'med')", "Rolling(..., 0, 'med') is not supported"),
        ("Rolling($x, 5, ' FOO ')", "Rolling(..., 5, 'foo') is not supported"),
        ("Rolling($x, 2.5, 'mean')", "expected an integer window, got 2.5"),
        ("Rolling($x, $y, 'mean')", "argument 1 of rolling must be a numeric constant"),
        # TResample frequency and aggregation
        ("TResample($x, '  ', 'sum')", "empty frequency string"),
        ("TResample($x, '5 min', 'sum')", "invalid step in frequency '5 min': '5 '"),
        ("TResample($x, '+', 'sum')", "invalid step in frequency '+': '+'"),
        ("TResample($x, '1.5H', 'sum')", "invalid step in frequency '1.5H': '1.5'"),
        ("TResample($x, '4294967296T', 'sum')",
         "invalid step in frequency '4294967296T': '4294967296'"),
        ("TResample($x, '-MON', 'sum')", "invalid step in frequency '-MON': ''"),
        ("TResample($x, '5MINS', 'sum')", "unknown time unit 'MINS' in frequency '5MINS'"),
        ("TResample($x, '5', 'sum')", "unknown time unit '' in frequency '5'"),
        ("TResample($x, 'W-MONDAY', 'sum')",
         "unknown anchor weekday 'MONDAY' in frequency 'W-MONDAY'"),
        ("TResample($x, ' 2w- fri ', 'sum')", "unknown anchor weekday ' fri' in frequency '2w- fri'"),
        ("TResample($x, 'W-', 'sum')", "unknown anchor weekday '' in frequency 'W-'"),
    ],
)
def test_argument_errors_are_parse_errors_at_the_operator(expr, message):
    if message.startswith(("empty", "invalid step", "unknown time", "unknown anchor")):
        message = "TResample frequency parse error: evaluation error: " + message
    assert compile_error(expr) == "parse error at position 0: " + message


def test_argument_error_position_is_the_identifier():
    assert compile_error("1 + ta.Mean($x, 2.5)") == (
        "parse error at position 4: expected an integer window, got 2.5"
    )
    assert compile_error("TResample($x, 'D', ' Avgs ')") == (
        "parse error at position 0: TResample unknown aggregation function ' Avgs '"
    )


@pytest.mark.parametrize(
    "expr, message",
    [
        ("Skew($x, 1)", "argument error in skew: Skew window must be 0 or >= 3"),
        ("SKEW($x, 2)", "argument error in skew: Skew window must be 0 or >= 3"),
        ("Kurt($x, 3)", "argument error in kurt: Kurt window must be 0 or >= 4"),
        ("Foo($x)", "unknown operator: Foo"),
        ("ta.Foo($x)", "unknown operator: ta.Foo"),
        # only the first dotted prefix is dropped for core names
        ("a.b.Mean($x, 5)", "unknown operator: a.b.Mean"),
    ],
)
def test_errors_without_position(expr, message):
    assert compile_error(expr) == message


@pytest.mark.parametrize(
    "expr",
    [
        "Mean($x, 3.0000000000001)",
        "Mean($x, 0)",
        "Mean($x, -0.0)",
        "Ref($x, -2)",
        "Delta($x, 1e20)",
        "Skew($x, 0)",
        "Kurt($x, 4)",
        "Rolling($x, 2, 'skew')",
        "Rolling($x, 1, 'kurt')",
        "Rolling($x, -3, 'mean')",
        "Rolling($x, 0.5, 'anything')",
        "Rolling($x, 0, ' MEDIAN ')",
        "EMA($x, 0)",
        "EMA($x, -0.0)",
        "Quantile($x, 5, 0)",
        "Quantile($x, 5, 1)",
        "CSScale($x, -2)",
        "CSScale($x)",
    ],
)
def test_accepted_arguments(expr):
    out = compute(make_table({"x": X}), [expr])
    assert len(out[expr]) == len(X)


@pytest.mark.parametrize(
    "freq, func",
    [(f, "last") for f in ["5min", "1H", "d", "0D", "2W-FRI", "2w-mon", "M", "q", "1year",
                           "+15T", " 3HR ", "1W-SUN", "7wk", "2MON", "QS", "Y", "10Day"]]
    + [("D", f) for f in ["sum", " Mean ", "AVG", "min", "max", "first", "count", "var", "std",
                          "median", "MED", "prod"]],
)
def test_resample_frequencies_and_aggregations_are_accepted(freq, func):
    expr = f"TResample($x, '{freq}', '{func}')"
    assert len(compute(make_table({"x": X}), [expr])[expr]) == len(X)


@pytest.mark.skipif(not has_operator("TSMean"), reason="extension operators not registered")
def test_extension_names_ignore_case_and_dotted_prefixes():
    exprs = ["TSMean($x, 2)", "tsmean($x, 2)", "TSMEAN($x, 2)", "a.b.TSMean($x, 2)"]
    out = compute(make_table({"x": [1.0, 2.0, 4.0, 8.0]}), exprs)
    for expr in exprs[1:]:
        np.testing.assert_array_equal(out[expr], out[exprs[0]])


@pytest.mark.skipif(not has_operator("CSExtFeature"), reason="extension operators not registered")
def test_factory_failure_is_a_parse_error():
    assert compile_error("1 + CSExtFeature()") == (
        "parse error at position 4: custom operator 'csextfeature' creation failed: "
        "argument error in csextfeature: missing argument at position 0"
    )
