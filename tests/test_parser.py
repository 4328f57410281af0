"""Tokenizer and parser: literals, precedence, chained comparisons, statements, variables, errors."""

import math

import numpy as np
import pytest

from conftest import compile_error, compute, make_table

NAN = math.nan
INF = math.inf
X = [0.0, 1.0, 2.0, 3.0]


def column(expr, columns=None):
    return compute(make_table(columns or {"x": X}), [expr])[expr]


@pytest.mark.parametrize(
    "expr, expected",
    [
        # power binds tighter than prefixes and is right-associative
        ("-2 ** 2", -4.0),
        ("2 ** 3 ** 2", 512.0),
        ("2 ** -1", 0.5),
        ("(-2) ** 2", 4.0),
        ("2 * 3 ** 2", 18.0),
        ("--3", 3.0),
        ("-+-2", 2.0),
        ("1 + 2 * 3", 7.0),
        ("(1 + 2) * 3", 9.0),
        ("8 / 2 / 2", 2.0),
        ("8 - 2 - 2", 4.0),
        ("~~2", 1.0),
        # number literals: correctly rounded, overflow to infinity, underflow to denormal or zero
        (".5 + 1.", 1.5),
        ("1e3 * 2E-1", 200.0),
        ("1.5e+1", 15.0),
        ("0.1 + 0.2", 0.1 + 0.2),
        ("1e400", INF),
        ("-1e400", -INF),
        ("4.9e-324", 5e-324),
        ("1e-400", 0.0),
        # keywords, any letter case
        ("INF", INF),
        ("Infinity", INF),
        ("-inf", -INF),
        ("NaN", NAN),
        ("True", 1.0),
        ("FALSE", 0.0),
    ],
)
def test_constant_expressions(expr, expected):
    np.testing.assert_array_equal(column(expr), [expected] * len(X))


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("$x > 1 > 0", [0, 0, 1, 1]),
        ("0 < $x < 3", [0, 1, 1, 0]),
        ("0 <= $x < 3 != 2", [1, 1, 1, 0]),
        ("3 > $x >= 1 == 1", [0, 1, 1, 0]),
        ("-$x ** 2", [-0.0, -1.0, -4.0, -9.0]),
        ("$x ** -1", [INF, 1.0, 0.5, 1 / 3]),
        # comparisons bind looser than & and |: $x > (0 | $x) > 2
        ("$x > 0 | $x > 2", [0, 0, 0, 0]),
        ("($x > 0) | ($x > 2)", [0, 1, 1, 1]),
        # $x > (0 & $x) < 3
        ("$x > 0 & $x < 3", [0, 1, 1, 1]),
        ("($x > 0) & ($x < 3)", [0, 1, 1, 0]),
    ],
)
def test_precedence_and_chained_comparisons(expr, expected):
    np.testing.assert_array_equal(column(expr), expected)


@pytest.mark.parametrize(
    "expr, expected",
    [
        ("x = $x * 2; x + 1", [1.0, 3.0, 5.0, 7.0]),  # variables and fields do not collide
        ("a = $x\nb = a * 2\nb + a", [0.0, 3.0, 6.0, 9.0]),
        ("a = 1; a = a + 1; a", [2.0] * 4),
        ("a = $x; b = a; a = 10; b + a", [10.0, 11.0, 12.0, 13.0]),  # b keeps the old node
        ("A = 1; a = 2; A * 10 + a", [12.0] * 4),  # names are case-sensitive
        ("\n\n$x\n\n", X),
        ("$x;", X),
        ("1;;\n;2", [2.0] * 4),
        ("Add(\n  $x,\n  1\n)", [1.0, 2.0, 3.0, 4.0]),  # line breaks inside parentheses
        ("$$x", X),
        ("ABS(-$x) + abs(-$x) + ext.Abs(-$x) + ta.aBs(-$x)", [0.0, 4.0, 8.0, 12.0]),
    ],
)
def test_statements_variables_and_names(expr, expected):
    np.testing.assert_array_equal(column(expr), expected)


@pytest.mark.parametrize(
    "expr, name",
    [
        ("$成交量（手）", "成交量（手）"),
        ("$量、价：比", "量、价：比"),
        ("Feature('it\\'s')", "it's"),
        ('Feature("it\'s")', "it's"),
        ("Feature('say \"hi\"')", 'say "hi"'),
        ('Feature("a\\\\b")', "a\\b"),
        ("Feature('a\\qb')", "a\\qb"),  # unknown escapes keep the backslash
        ("Feature('a\\tb')", "a\tb"),
    ],
)
def test_field_names_and_string_escapes(expr, name):
    assert list(column(expr, {name: [1.5, -2.0]})) == [1.5, -2.0]


@pytest.mark.parametrize(
    "expr, message",
    [
        ("$a +\n$b", "position 4: unexpected token: Newline"),
        ("$", "position 0: empty field name after '$'"),
        ("1 + $$", "position 4: empty field name after '$'"),
        ("1e", "position 0: invalid number: expected digit after exponent"),
        ("2 * 3e+", "position 4: invalid number: expected digit after exponent"),
        ("1.2.3", "position 3: unexpected token after expression: Number"),
        ("1 2", "position 2: unexpected token after expression: Number"),
        ("(1))", "position 3: unexpected token after expression: RParen"),
        ("$a = 1", "position 3: unexpected token after expression: Eq"),
        ("nan(1)", "position 3: unexpected token after expression: LParen"),
        ("$a ^ 2", "position 3: unexpected character: '^'"),
        ("$a % 2", "position 3: unexpected character: '%'"),
        (". 5", "position 0: unexpected character: '.'"),
        ("$成交量 ^ 2", "position 5: unexpected character: '^'"),  # counted in characters
        ("中 + 1", "position 0: unexpected character: '中'"),
        ("$a\v+ 1", "position 2: unexpected character: '\v'"),
        ("$a\u3000+ 1", "position 2: unexpected character: '\u3000'"),
        ("!x", "position 0: expected '!=' but found lone '!'"),
        ("$a && $b", "position 4: unexpected token: Ampersand"),
        (";;", "position 2: unexpected token: End"),
        ("", "position 0: unexpected token: End"),
        ("  \n ", "position 4: unexpected token: End"),
        ("Mean($x, 5,)", "position 11: unexpected token: RParen"),
        ("(1 + 2", "position 6: expected RParen, found End"),
        ("Mean($x 5)", "position 8: expected RParen, found Number"),
        ("Feature('a' + 'b')", "position 12: expected RParen, found Plus"),
        ("'abc'", "position 0: string literal is only valid as an operator argument"),
        ("1 + 'abc'", "position 4: string literal is only valid as an operator argument"),
        ("1 + 'abc", "position 4: unterminated string literal"),
        ('"ab\\"', "position 0: unterminated string literal"),
        ("'ab\\", "position 0: unterminated escape in string"),
        (
            "foo + 1",
            "position 0: undefined variable or unknown operator 'foo'; "
            "use $name for field references",
        ),
        (
            "x = 1; X",
            "position 7: undefined variable or unknown operator 'X'; "
            "use $name for field references",
        ),
    ],
)
def test_parse_errors(expr, message):
    assert compile_error(expr) == "parse error at " + message


TOO_DEEP = "expression nested too deeply (more than 1000 levels)"


@pytest.mark.parametrize(
    "expr, pos",
    [
        ("(" * 5000 + "$x" + ")" * 5000, 1000),
        ("-" * 5000 + "$x", 4000),  # the operator that makes the tree too tall
        ("+".join(["$x"] * 5000), 2999),
        ("**".join(["1"] * 5000), 2998),
        ("a = $x\n" + "a = a + 1\n" * 5000 + "a", 10003),  # depth grows through variables
        ("Abs(" * 5000 + "$x" + ")" * 5000, 4000),
    ],
)
def test_too_deep_programs_are_refused_instead_of_overflowing_the_stack(expr, pos):
    assert compile_error(expr) == f"parse error at position {pos}: {TOO_DEEP}"


def test_programs_just_below_the_depth_limit_and_long_prefix_runs_work():
    sum_expr = "+".join(["$x"] * 1000)
    plus_expr = "+" * 100_000 + "$x"
    out = compute(make_table({"x": X}), [sum_expr, plus_expr], factor_names=["sum", "plus"])
    np.testing.assert_array_equal(out["sum"], [1000 * v for v in X])
    np.testing.assert_array_equal(out["plus"], X)
