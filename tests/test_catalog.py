"""Operator catalog: core rows, their order, types, categories and descriptions, and filtering."""

import pytest

from conftest import compute, make_table
from vorn_factor_rs import _vorn_factor_rs as native

CORE = [
    ("Add", "arithmetic", "transform"),
    ("Sub", "arithmetic", "transform"),
    ("Mul", "arithmetic", "transform"),
    ("Div", "arithmetic", "transform"),
    ("Power", "arithmetic", "transform"),
    ("Mod", "arithmetic", "transform"),
    ("Abs", "arithmetic", "transform"),
    ("Log", "arithmetic", "transform"),
    ("Log1p", "arithmetic", "transform"),
    ("Exp", "arithmetic", "transform"),
    ("Sign", "arithmetic", "transform"),
    ("Sqrt", "arithmetic", "transform"),
    ("Negate", "arithmetic", "transform"),
    ("Gt", "logical", "transform"),
    ("Ge", "logical", "transform"),
    ("Lt", "logical", "transform"),
    ("Le", "logical", "transform"),
    ("Eq", "logical", "transform"),
    ("Ne", "logical", "transform"),
    ("Greater", "arithmetic", "transform"),
    ("Less", "arithmetic", "transform"),
    ("And", "logical", "transform"),
    ("Or", "logical", "transform"),
    ("Not", "logical", "transform"),
    ("If", "logical", "transform"),
    ("Mean", "ts", "overlap"),
    ("Sum", "ts", "transform"),
    ("Std", "ts", "volatility"),
    ("Var", "ts", "volatility"),
    ("Max", "ts", "transform"),
    ("Min", "ts", "transform"),
    ("Count", "ts", "transform"),
    ("Rank", "ts", "statistic"),
    ("Med", "ts", "statistic"),
    ("Quantile", "ts", "statistic"),
    ("Skew", "ts", "statistic"),
    ("Kurt", "ts", "statistic"),
    ("Mad", "ts", "statistic"),
    ("IdxMax", "ts", "transform"),
    ("IdxMin", "ts", "transform"),
    ("Slope", "ts", "statistic"),
    ("Rsquare", "ts", "statistic"),
    ("Resi", "ts", "statistic"),
    ("EMA", "ts", "overlap"),
    ("WMA", "ts", "overlap"),
    ("Corr", "pair", "statistic"),
    ("Cov", "pair", "statistic"),
    ("Ref", "shift", "transform"),
    ("Delta", "shift", "transform"),
    ("CSRank", "cs", "cross_section"),
    ("CSZscore", "cs", "cross_section"),
    ("CSMean", "cs", "cross_section"),
    ("CSStd", "cs", "cross_section"),
    ("CSMedian", "cs", "cross_section"),
    ("CSSkew", "cs", "cross_section"),
    ("CSKurt", "cs", "cross_section"),
    ("CSScale", "cs", "cross_section"),
    ("Feature", "special", "transform"),
    ("PFeature", "special", "transform"),
    ("Rolling", "ts", "transform"),
    ("TResample", "ts", "transform"),
    ("ChangeInstrument", "special", "transform"),
    ("Mask", "special", "transform"),
]

# One valid call per resolvable core operator.
SAMPLE_CALLS = {
    "Add": "Add($x, 1)", "Sub": "Sub($x, 1)", "Mul": "Mul($x, 2)", "Div": "Div($x, 2)",
    "Power": "Power($x, 2)", "Abs": "Abs($x)", "Log": "Log($x)", "Log1p": "Log1p($x)",
    "Exp": "Exp($x)", "Sign": "Sign($x)", "Sqrt": "Sqrt($x)",
    "Gt": "Gt($x, 1)", "Ge": "Ge($x, 1)", "Lt": "Lt($x, 1)", "Le": "Le($x, 1)",
    "Eq": "Eq($x, 1)", "Ne": "Ne($x, 1)", "Greater": "Greater($x, 1)", "Less": "Less($x, 1)",
    "And": "And($x, 1)", "Or": "Or($x, 0)", "Not": "Not($x)", "If": "If($x > 1, $x, 0)",
    "Mean": "Mean($x, 3)", "Sum": "Sum($x, 3)", "Std": "Std($x, 3)", "Var": "Var($x, 3)",
    "Max": "Max($x, 3)", "Min": "Min($x, 3)", "Count": "Count($x, 3)", "Rank": "Rank($x, 3)",
    "Med": "Med($x, 3)", "Quantile": "Quantile($x, 3, 0.25)", "Skew": "Skew($x, 3)",
    "Kurt": "Kurt($x, 4)", "Mad": "Mad($x, 3)", "IdxMax": "IdxMax($x, 3)",
    "IdxMin": "IdxMin($x, 3)", "Slope": "Slope($x, 3)", "Rsquare": "Rsquare($x, 3)",
    "Resi": "Resi($x, 3)", "EMA": "EMA($x, 3)", "WMA": "WMA($x, 3)",
    "Corr": "Corr($x, $x * $x, 3)", "Cov": "Cov($x, $x * $x, 3)",
    "Ref": "Ref($x, 1)", "Delta": "Delta($x, -1)",
    "CSRank": "CSRank($x)", "CSZscore": "CSZscore($x)", "CSMean": "CSMean($x)",
    "CSStd": "CSStd($x)", "CSMedian": "CSMedian($x)", "CSSkew": "CSSkew($x)",
    "CSKurt": "CSKurt($x)", "CSScale": "CSScale($x, 2)",
    "Feature": "Feature('x')", "PFeature": "PFeature('x')",
    "Rolling": "Rolling($x, 3, 'mean')", "TResample": "TResample($x, '1D', 'last')",
    "ChangeInstrument": "ChangeInstrument('B', $x)", "Mask": "Mask($x, 'B')",
}


@pytest.fixture(scope="module")
def rows():
    return native.get_operators()


def test_rows_are_plain_dicts_with_four_string_keys(rows):
    for row in rows:
        assert list(row) == ["name", "type", "category", "desc"]
        assert all(type(v) is str and v for v in row.values())


def test_core_rows_close_the_catalog_in_table_order(rows):
    assert [(r["name"], r["type"], r["category"]) for r in rows[-63:]] == CORE
    # names resolve case-insensitively, so no two rows may differ only in case
    lowered = [r["name"].lower() for r in rows]
    assert len(set(lowered)) == len(lowered)


def test_core_descriptions(rows):
    desc = {r["name"]: r["desc"] for r in rows[-63:]}
    for name, text in desc.items():
        call, sep, what = text.partition(": ")
        assert call.startswith(name + "(") and call.endswith(")") and sep and what, text
    assert desc["EMA"] == "EMA($x, n): 指数移动平均, α=2/(n+1)"
    assert desc["Std"] == "Std($x, window): 滚动标准差(ddof=1)"
    assert desc["Rank"] == "Rank($x, window): 滚动排名 [0,1]"
    assert desc["Kurt"] == "Kurt($x, window): 滚动超额峰度"
    assert desc["CSScale"] == "CSScale($x, target_sum): 截面归一化"
    assert desc["Mask"] == "Mask($x, 'symbol'): 用指定标的的日期掩码过滤"
    for name in ("Div", "Log", "Sqrt"):
        assert "NaN" in desc[name]


@pytest.mark.parametrize("category", ["cross_section", "transform", "statistic", "event"])
def test_category_filter_keeps_catalog_order(rows, category):
    assert native.get_operators(category=category) == [r for r in rows if r["category"] == category]


@pytest.mark.parametrize("category", ["Cross_Section", "cross_section ", "nonexistent", ""])
def test_category_filter_is_exact(category):
    assert native.get_operators(category) == []


def test_every_resolvable_core_operator_compiles():
    names = [name for name, _, _ in CORE if name not in ("Mod", "Negate")]
    assert sorted(SAMPLE_CALLS) == sorted(names)
    table = make_table({"x": [1.0, 2.0, 3.0, 4.0]}, symbols=["A", "A", "B", "B"], days=[0, 1, 0, 1])
    out = compute(table, list(SAMPLE_CALLS.values()))
    assert list(out) == list(SAMPLE_CALLS.values())
    assert all(len(col) == 4 for col in out.values())
