"""Rolling kernels, one core each: rows per second on one long instrument.

    python bench/bench_kernels.py [rows] [--repeat N]

A single instrument is evaluated by one worker thread. A kernel writes its output column
directly, where a bare `$x` is copied into it; so a kernel's single-core time on contiguous
doubles, output included, is its marginal time over `$x` (import and export cancel out) plus the
time of that copy, which the difference between four and one `$x` gives.
"""

import argparse

import numpy as np
import pyarrow as pa

from timing import timed
from vorn_factor_rs import _vorn_factor_rs as native

# (name, expression, single pass with constant work per row)
KERNELS = [
    ("ref", "Ref($x, 1)", True),
    ("delta", "Delta($x, 5)", True),
    ("sum", "Sum($x, 20)", True),
    ("mean", "Mean($x, 20)", True),
    ("count", "Count($x, 20)", True),
    ("max", "Max($x, 20)", True),
    ("min", "Min($x, 20)", True),
    ("var", "Var($x, 20)", True),
    ("std", "Std($x, 20)", True),
    ("skew", "Skew($x, 20)", True),
    ("kurt", "Kurt($x, 20)", True),
    ("corr", "Corr($x, $y, 20)", True),
    ("cov", "Cov($x, $y, 20)", True),
    ("slope", "Slope($x, 20)", True),
    ("rsquare", "Rsquare($x, 20)", True),
    ("resi", "Resi($x, 20)", True),
    ("ema", "EMA($x, 10)", True),
    ("idxmax", "IdxMax($x, 20)", False),
    ("rank", "Rank($x, 20)", False),
    ("quantile", "Quantile($x, 20, 0.25)", False),
    ("med", "Med($x, 20)", False),
    ("mad", "Mad($x, 20)", False),
    ("wma", "WMA($x, 20)", False),
]


def one_instrument(rows: int, seed: int = 5) -> pa.Table:
    rng = np.random.default_rng(seed)
    x = 100.0 * np.exp(np.cumsum(rng.normal(0, 0.01, rows)))
    y = rng.lognormal(13.0, 0.5, rows)
    x[rng.random(rows) < 0.01] = np.nan
    base = np.datetime64("2000-01-01", "ns").astype(np.int64)
    return pa.table(
        {
            "dt": pa.array(base + np.arange(rows, dtype=np.int64) * 60_000_000_000, pa.timestamp("ns")),
            "symbol": pa.array(["A"] * rows),
            "x": x,
            "y": y,
        }
    )


def best_time(table, exprs, repeat):
    return timed(native._compute_arrow, table, exprs, repeat=repeat)[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rows", nargs="?", type=int, default=5_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    table = one_instrument(args.rows)
    copies = 4  # several copies per call so that the marginal time dominates the noise
    base = best_time(table, ["$x"] * copies, args.repeat)
    copy = max(base - best_time(table, ["$x"], args.repeat), 0.0) / (copies - 1)
    print(f"{args.rows} rows, one instrument (one core); output column included")
    # Differences below this are timer noise: such kernels are reported as at least its rate.
    noise = 0.02 * base
    for name, expr, single_pass in KERNELS:
        t = best_time(table, [expr] * copies, args.repeat)
        kernel = t - base + copies * copy
        rate = args.rows * copies / max(kernel, noise) / 1e6
        flag = "" if not single_pass else ("  ok" if rate >= 50 else "  below 50")
        bound = ">=" if kernel < noise else "  "
        print(f"{name:9s} {bound}{rate:8.1f} M rows/s{flag}")


if __name__ == "__main__":
    main()
