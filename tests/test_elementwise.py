"""Element-wise nodes: IEEE arithmetic, NaN-ignoring Greater/Less, comparisons, truth, If shapes."""

import math

import numpy as np
import pytest

NAN = math.nan
INF = math.inf

X = [2.0, -3.0, 0.0, NAN, -0.0]


def same(a, b):
    """Equal arrays, NaN matching NaN and the sign of zero respected."""
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    return a.shape == b.shape and all(
        (math.isnan(p) and math.isnan(q)) or (p == q and math.copysign(1, p) == math.copysign(1, q))
        for p, q in zip(a, b)
    )


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("$x / 0", [INF, -INF, NAN, NAN, NAN]),
        ("$x + 1", [3.0, -2.0, 1.0, NAN, 1.0]),
        ("$x * -1", [-2.0, 3.0, -0.0, NAN, 0.0]),
        ("Log($x)", [math.log(2), NAN, -INF, NAN, -INF]),
        ("Log1p($x)", [math.log1p(2), NAN, 0.0, NAN, -0.0]),
        ("Sqrt($x)", [math.sqrt(2), NAN, 0.0, NAN, -0.0]),
        ("Sign($x)", [1.0, -1.0, 0.0, NAN, 0.0]),
        ("Abs($x)", [2.0, 3.0, 0.0, NAN, 0.0]),
        ("Exp($x)", [math.exp(2), math.exp(-3), 1.0, NAN, 1.0]),
        ("-$x", [-2.0, 3.0, -0.0, NAN, 0.0]),
        ("Greater($x, 0)", [2.0, 0.0, 0.0, 0.0, 0.0]),
        ("Less($x, 0)", [0.0, -3.0, 0.0, 0.0, 0.0]),
        ("Greater(0, $x)", [2.0, 0.0, 0.0, 0.0, -0.0]),
        ("$x ** 0", [1.0, 1.0, 1.0, 1.0, 1.0]),
        ("$x ** 0.5", [math.sqrt(2), NAN, 0.0, NAN, 0.0]),
        ("Power($x, 2)", [4.0, 9.0, 0.0, NAN, 0.0]),
        ("Add($x, 1)", [3.0, -2.0, 1.0, NAN, 1.0]),
        ("Sub(1, $x)", [-1.0, 4.0, 1.0, NAN, 1.0]),
        ("Mul($x, $x)", [4.0, 9.0, 0.0, NAN, 0.0]),
        ("Div(1, $x)", [0.5, -1 / 3, INF, NAN, -INF]),
    ],
)
def test_arithmetic_and_unary_follow_ieee(table_of, run, expr, expected):
    assert same(run(table_of({"x": X}), [expr])[expr], expected)


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("Greater(NaN, 2)", 2.0),
        ("Greater(2, NaN)", 2.0),
        ("Less(NaN, NaN)", NAN),
        ("Less(1, NaN)", 1.0),
        ("2 ** 0.5", math.sqrt(2)),
        ("(-8) ** (1/3)", NAN),
        ("1 + 2", 3.0),
        ("NaN ** 0", 1.0),
        ("1 ** NaN", 1.0),
    ],
)
def test_constant_expressions_fill_the_column(table_of, run, expr, expected):
    assert same(run(table_of({"x": [1.0, 2.0]}), [expr])[expr], [expected, expected])


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("$x == $x", [1, 1, 1, 0, 1]),
        ("$x != $x", [0, 0, 0, 1, 0]),
        ("$x > 0", [1, 0, 0, 0, 0]),
        ("$x >= 0", [1, 0, 1, 0, 1]),
        ("$x <= 0", [0, 1, 1, 0, 1]),
        ("$x & 1", [1, 1, 0, 0, 0]),
        ("$x | 0", [1, 1, 0, 0, 0]),
        ("~$x", [0, 0, 1, 1, 1]),
        ("Not($x)", [0, 0, 1, 1, 1]),
        ("And($x, $x > 0)", [1, 0, 0, 0, 0]),
        ("Or($x < 0, $x > 0)", [1, 1, 0, 0, 0]),
        ("Gt($x, 0)", [1, 0, 0, 0, 0]),
        ("Ne($x, 2)", [0, 1, 1, 1, 1]),
        ("true", [1, 1, 1, 1, 1]),
        ("1 < 2", [1, 1, 1, 1, 1]),
        ("-true", [-1, -1, -1, -1, -1]),
    ],
)
def test_comparisons_and_logic_give_booleans_as_one_and_zero(table_of, run, expr, expected):
    assert same(run(table_of({"x": X}), [expr])[expr], expected)


def test_boolean_operand_multiplies_by_its_own_row(table_of, run):
    t = table_of({"close": [10.0, 20.0, 30.0], "volume": [1.0, 0.0, 5.0]})
    assert same(run(t, ["$close * ($volume > 0)"])["$close * ($volume > 0)"], [10.0, 0.0, 30.0])


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("If($a > 0, $b, 0)", [10.0, 0.0, 0.0]),
        ("If($a, $b, -1)", [10.0, -1.0, -1.0]),
        ("If($a > 0, $b > 15, $b > 25)", [0.0, 0.0, 1.0]),
        ("If(1, 5, $b)", [5.0, 5.0, 5.0]),
    ],
)
def test_if_selects_per_row(table_of, run, expr, expected):
    t = table_of({"a": [1.0, 0.0, NAN], "b": [10.0, 20.0, 30.0]})
    assert same(run(t, [expr])[expr], expected)


def test_change_instrument_length_mismatch_fails_only_that_instrument(table_of, run):
    # A has 2 rows, B has 3: combining B's values with A's fails with an index error for A,
    # which leaves NaN; B combines with itself fine.
    t = table_of({"x": [1.0, 2.0, 10.0, 20.0, 30.0]}, symbols=["A", "A", "B", "B", "B"])
    out = run(t, ["$x - ChangeInstrument('B', $x)"])["$x - ChangeInstrument('B', $x)"]
    assert same(out, [NAN, NAN, 0.0, 0.0, 0.0])


@pytest.mark.parametrize("expr", ["Mod($x, 2)", "Negate($x)"])
def test_catalogued_but_unresolvable_operators(table_of, expr):
    from vorn_factor_rs import _vorn_factor_rs as native

    name = expr.split("(")[0]
    with pytest.raises(native.VornFactorError, match=rf"^unknown operator: {name}$"):
        native._compute_arrow(table_of({"x": [1.0]}), [expr])
