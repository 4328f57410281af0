"""IC analysis: this package against pandas and polars on the same panel.

    python bench/bench_ic.py [quick|full] [--repeat N]

Each engine starts from the same pyarrow table, evaluates a 5-day reversal factor and the 5-day
forward return, and computes the per-date IC (Pearson) and rank IC (average ranks, then Pearson).
Ours is the whole `_analyze_ic_arrow` call, which also computes quantile groups, summaries, rank
autocorrelation and monotonicity. The script checks that the per-date series agree and prints the
times and the ratios peer / ours.
"""

import argparse

import numpy as np
import pandas as pd
import polars as pl

from panel import SIZES, random_walk_panel
from timing import timed
from vorn_factor_rs import _vorn_factor_rs as native

FACTOR = "$close / Ref($close, 5) - 1"
LABEL = "Ref($close, -5) / $close - 1"


def run_ours(table):
    atomic = native._analyze_ic_arrow(table, FACTOR, LABEL)["atomic"]
    return pd.DataFrame({"ic": atomic["ic"], "rank_ic": atomic["rank_ic"]},
                        index=pd.to_datetime(atomic["dt"]))


def run_pandas(table):
    df = table.to_pandas()
    close = df.groupby("symbol", sort=False)["close"]
    df["f"] = df["close"] / close.shift(5) - 1
    df["l"] = close.shift(-5) / df["close"] - 1
    pair = lambda g: g["f"].corr(g["l"])  # noqa: E731
    ic = df.groupby("dt")[["f", "l"]].apply(pair)
    ranks = df.groupby("dt")[["f", "l"]].rank()
    ranks["dt"] = df["dt"]
    rank_ic = ranks.groupby("dt")[["f", "l"]].apply(pair)
    return pd.DataFrame({"ic": ic, "rank_ic": rank_ic})


def run_polars(table):
    close = pl.col("close").fill_nan(None)
    out = (
        pl.from_arrow(table)
        .lazy()
        .with_columns(
            f=(close / close.shift(5) - 1).over("symbol"),
            l=(close.shift(-5) / close - 1).over("symbol"),
        )
        .group_by("dt")
        .agg(
            ic=pl.corr("f", "l"),
            rank_ic=pl.corr(pl.col("f").rank("average"), pl.col("l").rank("average")),
        )
        .sort("dt")
        .collect()
    )
    return out.to_pandas().set_index("dt")


def disagreement(ours, peer):
    """Largest absolute difference of ic and rank_ic on the dates both define."""
    joined = ours.join(peer.add_suffix("_peer"), how="inner")
    worst = 0.0
    for col in ("ic", "rank_ic"):
        a, b = joined[col].to_numpy(float), joined[col + "_peer"].to_numpy(float)
        both = np.isfinite(a) & np.isfinite(b)
        if np.isfinite(a).sum() != both.sum():
            return float("inf")
        worst = max(worst, float(np.abs(a[both] - b[both]).max(initial=0.0)))
    return worst


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("size", nargs="?", default="quick", choices=sorted(SIZES))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    instruments, days = SIZES[args.size]
    table = random_walk_panel(instruments, days)
    print(f"panel: {instruments} instruments x {days} days = {table.num_rows} rows")
    print(f"factor {FACTOR!r}, label {LABEL!r}")

    t_ours, ours = timed(run_ours, table, repeat=args.repeat)
    t_pl, pl_out = timed(run_polars, table, repeat=args.repeat)
    t_pd, pd_out = timed(run_pandas, table)
    print(f"ours   {t_ours:8.3f}s")
    print(f"polars {t_pl:8.3f}s  ratio {t_pl / t_ours:6.1f}x   max |diff| {disagreement(ours, pl_out):.1e}")
    print(f"pandas {t_pd:8.3f}s  ratio {t_pd / t_ours:6.1f}x   max |diff| {disagreement(ours, pd_out):.1e}")


if __name__ == "__main__":
    main()
