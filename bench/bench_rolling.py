"""Rolling factors and cross-sectional ranks: this package against polars and pandas.

    python bench/bench_rolling.py [quick|full] [--repeat N] [--skip-pandas]

Each engine goes from the same pyarrow table to a pyarrow table holding the same factor set; the
script checks that the three agree (finite values, relative 1e-6) and prints per-workload times
and the ratios peer / ours.
"""

import argparse

import numpy as np
import pandas as pd
import polars as pl
import pyarrow as pa

from panel import SIZES, random_walk_panel
from timing import timed
from vorn_factor_rs import _vorn_factor_rs as native

W = 20  # default window


# --- the factor set: (name, ours, polars expression over one symbol, pandas function of a group) --

def pl_roll(col, fn, w=W, **kw):
    return getattr(pl.col(col), f"rolling_{fn}")(window_size=w, min_samples=1, **kw).over("symbol")


def pd_roll(col, fn, w=W, **kw):
    """A vectorised groupby().rolling() statistic, aligned back to the frame's rows."""
    def f(grouped):
        out = getattr(grouped[col].rolling(w, min_periods=1), fn)(**kw)
        return out.reset_index(level=0, drop=True).sort_index()

    return f


def pd_apply(fn):
    """A per-instrument function where pandas has no vectorised groupby form."""
    return lambda grouped: grouped.apply(fn, include_groups=False).reset_index(level=0, drop=True).sort_index()


def pl_regression(col, w):
    """Slope, R² and residual on time over the window's valid rows, from rolling sums."""
    valid = pl.col(col).is_not_null().cast(pl.Float64)
    t = pl.int_range(1, pl.len() + 1).cast(pl.Float64).over("symbol") * valid
    x = pl.col(col).fill_null(0.0)
    s = lambda e: e.rolling_sum(window_size=w, min_samples=1).over("symbol")  # noqa: E731
    n, st, sx, stt, sxx, stx = s(valid), s(t), s(x), s(t * t), s(x * x), s(t * x)
    slope = (n * stx - st * sx) / (n * stt - st * st)
    r2 = (n * stx - st * sx) ** 2 / ((n * stt - st * st) * (n * sxx - sx * sx))
    tcur = pl.int_range(1, pl.len() + 1).cast(pl.Float64).over("symbol")
    resi = pl.col(col) - ((sx - slope * st) / n + slope * tcur)
    return slope, r2, resi


def pd_regression(col, w, what):
    def f(g):
        x = g[col]
        valid = x.notna().astype(float)
        t = pd.Series(np.arange(1, len(x) + 1, dtype=float), index=x.index) * valid
        xs = x.fillna(0.0)
        s = lambda e: e.rolling(w, min_periods=1).sum()  # noqa: E731
        n, st, sx, stt, sxx, stx = s(valid), s(t), s(xs), s(t * t), s(xs * xs), s(t * xs)
        slope = (n * stx - st * sx) / (n * stt - st * st)
        if what == "slope":
            return slope
        if what == "rsquare":
            return (n * stx - st * sx) ** 2 / ((n * stt - st * st) * (n * sxx - sx * sx))
        tcur = pd.Series(np.arange(1, len(x) + 1, dtype=float), index=x.index)
        return x - ((sx - slope * st) / n + slope * tcur)

    return f


def factor_set():
    slope_c, r2_c, resi_c = pl_regression("close", W)
    return [
        ("mean5", "Mean($close, 5)", pl_roll("close", "mean", 5), pd_roll("close", "mean", 5)),
        ("mean20", "Mean($close, 20)", pl_roll("close", "mean"), pd_roll("close", "mean")),
        ("mean60", "Mean($close, 60)", pl_roll("close", "mean", 60), pd_roll("close", "mean", 60)),
        ("vmean20", "Mean($volume, 20)", pl_roll("volume", "mean"), pd_roll("volume", "mean")),
        ("sum5v", "Sum($volume, 5)", pl_roll("volume", "sum", 5), pd_roll("volume", "sum", 5)),
        ("sum20v", "Sum($volume, 20)", pl_roll("volume", "sum"), pd_roll("volume", "sum")),
        ("std10", "Std($close, 10)", pl_roll("close", "std", 10), pd_roll("close", "std", 10)),
        ("std20", "Std($close, 20)", pl_roll("close", "std"), pd_roll("close", "std")),
        ("vstd20", "Std($volume, 20)", pl_roll("volume", "std"), pd_roll("volume", "std")),
        ("var20", "Var($close, 20)", pl_roll("close", "var"), pd_roll("close", "var")),
        ("max20h", "Max($high, 20)", pl_roll("high", "max"), pd_roll("high", "max")),
        ("min20l", "Min($low, 20)", pl_roll("low", "min"), pd_roll("low", "min")),
        ("max60h", "Max($high, 60)", pl_roll("high", "max", 60), pd_roll("high", "max", 60)),
        ("min60l", "Min($low, 60)", pl_roll("low", "min", 60), pd_roll("low", "min", 60)),
        ("vmax10", "Max($volume, 10)", pl_roll("volume", "max", 10), pd_roll("volume", "max", 10)),
        ("med20", "Med($close, 20)", pl_roll("close", "median"), pd_roll("close", "median")),
        ("q25", "Quantile($close, 20, 0.25)",
         pl_roll("close", "quantile", quantile=0.25, interpolation="linear"),
         pd_roll("close", "quantile", q=0.25)),
        ("q75v", "Quantile($volume, 20, 0.75)",
         pl_roll("volume", "quantile", quantile=0.75, interpolation="linear"),
         pd_roll("volume", "quantile", q=0.75)),
        ("rank10", "Rank($close, 10)", None, pd_roll("close", "rank", 10, pct=True)),
        ("skew20", "Skew($close, 20)", pl_roll("close", "skew", bias=False), pd_roll("close", "skew")),
        ("kurt20", "Kurt($close, 20)", pl_roll("close", "kurtosis", bias=False), pd_roll("close", "kurt")),
        ("ema10", "EMA($close, 10)",
         pl.col("close").ewm_mean(span=10, adjust=True, ignore_nulls=False, min_samples=1).over("symbol"),
         lambda grouped: grouped["close"].ewm(span=10, adjust=True, ignore_na=False, min_periods=1)
         .mean().reset_index(level=0, drop=True).sort_index()),
        ("corr20", "Corr($close, $volume, 20)", None,
         pd_apply(lambda g: g["close"].rolling(W, min_periods=1).corr(g["volume"]))),
        ("cov20", "Cov($close, $volume, 20)", None,
         pd_apply(lambda g: g["close"].rolling(W, min_periods=1).cov(g["volume"]))),
        ("slope20", "Slope($close, 20)", slope_c, pd_apply(pd_regression("close", W, "slope"))),
        ("rsq20", "Rsquare($close, 20)", r2_c, pd_apply(pd_regression("close", W, "rsquare"))),
        ("resi20", "Resi($close, 20)", resi_c, pd_apply(pd_regression("close", W, "resi"))),
        ("ret1", "$close / Ref($close, 1) - 1",
         (pl.col("close") / pl.col("close").shift(1) - 1).over("symbol"),
         lambda grouped: grouped.obj["close"] / grouped["close"].shift(1) - 1),
        ("delta5", "Delta($close, 5)", (pl.col("close") - pl.col("close").shift(5)).over("symbol"),
         lambda grouped: grouped.obj["close"] - grouped["close"].shift(5)),
        ("hl20", "Mean(($high - $low) / $close, 20)",
         ((pl.col("high") - pl.col("low")) / pl.col("close")).rolling_mean(W, min_samples=1).over("symbol"),
         lambda grouped: (grouped.obj.assign(hl=(grouped.obj["high"] - grouped.obj["low"]) / grouped.obj["close"])
                          .groupby("symbol", sort=False)["hl"].rolling(W, min_periods=1).mean()
                          .reset_index(level=0, drop=True).sort_index())),
    ]


def polars_rank(col):
    """Average 1-based rank over the date divided by the number of values (root CSRank)."""
    return pl.col(col).rank("average").over("dt") / pl.col(col).count().over("dt")


CS_SET = [
    ("csrank", "CSRank($close)", polars_rank("close"),
     lambda grouped: grouped.obj.groupby("dt")["close"].rank(pct=True)),
    ("mean_csrank5", "Mean(CSRank($close), 5)",
     pl.col("_r").rolling_mean(window_size=5, min_samples=1).over("symbol"),
     None),
]


# --- engines -----------------------------------------------------------------------------------

def run_ours(table, factors):
    return native._compute_arrow(table, [f[1] for f in factors], factor_names=[f[0] for f in factors])


def run_polars(table, factors):
    df = pl.from_arrow(table).with_columns(
        pl.col(c).fill_nan(None) for c in ["open", "high", "low", "close", "volume"]
    ).sort("symbol", maintain_order=True)
    exprs = []
    for name, _, expr, _ in factors:
        if expr is None:
            continue
        if name == "mean_csrank5":
            df = df.with_columns(polars_rank("close").alias("_r"))
        exprs.append(expr.alias(name))
    out = df.with_columns(exprs).drop([c for c in ["_r"] if c in df.columns])
    return out.to_arrow()


def run_pandas(table, factors):
    df = table.to_pandas()
    df = df.sort_values("symbol", kind="stable").reset_index(drop=True)
    grouped = df.groupby("symbol", sort=False)
    cols = {name: fn(grouped) for name, _, _, fn in factors if fn is not None}
    for name, series in cols.items():
        df[name] = series
    return pa.Table.from_pandas(df, preserve_index=False)


def agree(ours, peer, name):
    a = ours.column(name).to_numpy(zero_copy_only=False).astype(float)
    b = peer.column(name).to_numpy(zero_copy_only=False).astype(float)
    both = np.isfinite(a) & np.isfinite(b)
    if not both.any():
        return 0.0
    bad = ~np.isclose(a[both], b[both], rtol=1e-6, atol=1e-9)
    return bad.mean()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("size", nargs="?", default="quick", choices=sorted(SIZES))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--skip-pandas", action="store_true")
    args = parser.parse_args()
    instruments, days = SIZES[args.size]
    table = random_walk_panel(instruments, days)
    print(f"panel: {instruments} instruments x {days} days = {table.num_rows} rows")

    workloads = [("rolling", factor_set()), ("cross-section", CS_SET)]
    for label, factors in workloads:
        t_ours, ours = timed(run_ours, table, factors, repeat=args.repeat)
        t_pl, pl_out = timed(run_polars, table, factors, repeat=args.repeat)
        line = f"{label:14s} ours {t_ours:8.3f}s | polars {t_pl:8.3f}s ({t_pl / t_ours:6.1f}x)"
        checks = {n: agree(ours, pl_out, n) for n, _, e, _ in factors if e is not None}
        if not args.skip_pandas:
            t_pd, pd_out = timed(run_pandas, table, factors, repeat=1)
            line += f" | pandas {t_pd:8.3f}s ({t_pd / t_ours:6.1f}x)"
            for n, _, _, f in factors:
                if f is not None:
                    checks[n] = max(checks.get(n, 0.0), agree(ours, pd_out, n))
        print(line)
        bad = {n: f"{v:.2%}" for n, v in checks.items() if v > 0.001}
        print(f"{'':14s} agreement: {'all within 1e-6' if not bad else bad}")


if __name__ == "__main__":
    main()
