"""The three portfolio-weight kernels against a straightforward pandas implementation of the
same rules (groupby with rank and cumulative logic), on the benchmark panel: rows ordered by date,
then symbol, as the cross-sectional kernels require; the event-driven kernel also on the panel's
own order (by symbol, then date).

    python bench/bench_weights.py [quick|full] [--repeat N]

Each pandas version is checked against ours before timing (same weights within 1e-9), so the
ratios compare equal work. Times are the best of N runs (pandas: of N // 2); ratios are
pandas / ours.
"""

import argparse

import numpy as np
import pandas as pd
import pyarrow as pa

from panel import SIZES, random_walk_panel
from timing import timed
from vorn_factor_rs._vorn_factor_rs import utils


def prepare(instruments, days):
    """Rows ordered by date, then symbol: dt (Int64), symbol, a factor, +-1 events, a finite price."""
    df = random_walk_panel(instruments, days, 42).to_pandas()
    df = df.sort_values(["dt", "symbol"], kind="stable").reset_index(drop=True)
    df["dt"] = df["dt"].astype("int64")
    # The factor keeps the panel's NaN: the sorting kernel ranks them, the exposure kernel spreads them.
    df["factor"] = df["close"] / df["open"] - 1.0
    sigma = df["factor"].std()
    df["signal"] = np.select([df["factor"] > 1.5 * sigma, df["factor"] < -1.5 * sigma], [1.0, -1.0], 0.0)
    df["price"] = df.groupby("symbol")["close"].ffill().fillna(100.0)
    df["exposure_factor"] = df["factor"].fillna(0.0)
    columns = ["dt", "symbol", "factor", "signal", "price", "exposure_factor"]
    return df[columns], to_batch(df[columns])


def to_batch(df):
    # Built from NumPy arrays, so NaN stays NaN (pandas conversion would turn it into null).
    table = pa.table({name: pa.array(df[name].to_numpy()) for name in df.columns})
    return table.combine_chunks().to_batches()[0]


# --- pandas versions of the rules ------------------------------------------------------------

def pd_cs_sorting(df, top, bottom, method):
    by_date = df.groupby("dt", sort=False)
    n = by_date["factor"].transform("size").to_numpy(float)
    # Largest first, ties in row order, NaN on top (pandas NaN carry a clear sign bit).
    r = by_date["factor"].rank(method="first", ascending=False, na_option="top").to_numpy()
    k_top, k_bottom = np.floor(top * n), np.floor(bottom * n)
    long = r <= k_top
    short = (r > n - k_bottom) & ~long
    if method == "equal":
        raw_long, raw_short = long.astype(float), short.astype(float)
    else:
        raw_long = np.where(long, k_top - r + 1, 0.0)
        raw_short = np.where(short, r - (n - k_bottom), 0.0)
    sums = pd.DataFrame({"dt": df["dt"], "l": raw_long, "s": raw_short}).groupby("dt", sort=False).transform("sum")
    scale = 0.5 if method == "equal" else 1.0
    with np.errstate(invalid="ignore", divide="ignore"):
        w = np.where(long, scale * raw_long / sums["l"].to_numpy(), 0.0)
        w = np.where(short, -scale * raw_short / sums["s"].to_numpy(), w)
    return w


def pd_direct_exposure(df, method, leverage, risk_neutral, max_weight, min_weight):
    x = df["exposure_factor"]
    by_date = x.groupby(df["dt"], sort=False)
    if method == "zscore":
        mean, std = by_date.transform("mean"), by_date.transform("std")
        y = ((x - mean) / std).where(std != 0, 0.0)
    elif method == "rank":
        y = by_date.rank(method="average") / by_date.transform("size") - 0.5
    else:
        hi, lo = by_date.transform("max"), by_date.transform("min")
        y = (2 * (x - lo) / (hi - lo) - 1).where(hi != lo, 0.0)
    w = y * leverage
    if risk_neutral:
        w = w - w.groupby(df["dt"], sort=False).transform("mean")
    if min_weight > 0:
        w = w.where(w.abs() >= min_weight, 0.0)
    gross = w.abs().groupby(df["dt"], sort=False).transform("sum")
    w = (w * (leverage / gross)).where(gross > 0, w)
    return w.clip(-max_weight, max_weight).to_numpy()


def pd_event_driven(df, timeout, stoploss):
    # Every event opens a position at its bar (an entry, a renewal and a reversal are alike), so
    # each instrument splits into segments from one event to the next. Within a segment the
    # position is held until the first bar that breaches the stop or the time-out, then flat.
    s, p = df["signal"], df["price"]
    event = s != 0
    segment = event.astype(np.int64).groupby(df["symbol"], sort=False).cumsum()
    keys = [df["symbol"], segment]
    entry_price = p.where(event).groupby(df["symbol"], sort=False).ffill()
    side = s.where(event).groupby(df["symbol"], sort=False).ffill()
    bars = s.groupby(keys, sort=False).cumcount()  # bars since the segment's event
    ret_bp = (p / entry_price - 1) * 10000
    breach = (bars > 0) & (((side > 0) & (ret_bp < -stoploss)) | ((side < 0) & (ret_bp > stoploss)) | (bars > timeout))
    stopped = breach.groupby(keys, sort=False).cummax()
    return np.where((segment > 0) & ~stopped, side, 0.0)


# --- the workloads: (name, row layout, ours, pandas) -------------------------------------------

def workloads():
    yield ("cs_sorting equal", "date-major",
           lambda b: utils.cs_sorting_weights(b, "factor", 0.2, 0.2, "equal"),
           lambda d: pd_cs_sorting(d, 0.2, 0.2, "equal"))
    yield ("cs_sorting rank_weighted", "date-major",
           lambda b: utils.cs_sorting_weights(b, "factor", 0.1, 0.3, "rank_weighted"),
           lambda d: pd_cs_sorting(d, 0.1, 0.3, "rank_weighted"))
    for method, rn in (("zscore", True), ("rank", False), ("minmax", True)):
        yield (f"direct_exposure {method}", "date-major",
               lambda b, m=method, rn=rn: utils.direct_exposure_weights(b, "exposure_factor", m, 1.0, rn, 0.01, 1e-5),
               lambda d, m=method, rn=rn: pd_direct_exposure(d, m, 1.0, rn, 0.01, 1e-5))
    # Events per instrument: on the date-major batch (instruments interleaved) and on the same rows
    # instrument-major (each instrument's rows contiguous, the panel's own order).
    for layout in ("date-major", "symbol-major"):
        yield (f"event_driven {layout}", layout,
               lambda b: utils.event_driven_weights(b, "signal", "price", 5, 150.0),
               lambda d: pd_event_driven(d, 5, 150.0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("size", nargs="?", default="quick", choices=sorted(SIZES))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    instruments, days = SIZES[args.size]
    df, batch = prepare(instruments, days)
    print(f"panel {args.size}: {instruments} instruments x {days} days = {batch.num_rows} rows")
    print(f"{'workload':<30}{'ours ms':>10}{'pandas ms':>12}{'ratio':>9}")
    by_symbol = df.sort_values(["symbol", "dt"], kind="stable").reset_index(drop=True)
    layouts = {"date-major": (df, batch), "symbol-major": (by_symbol, to_batch(by_symbol))}
    for name, layout, ours_fn, pandas_fn in workloads():
        frame, data = layouts[layout]
        ours_time, ours = timed(ours_fn, data, repeat=args.repeat)
        pandas_time, theirs = timed(pandas_fn, frame, repeat=max(1, args.repeat // 2))
        np.testing.assert_allclose(ours.to_numpy(), theirs, rtol=1e-9, atol=1e-12, err_msg=name)
        print(f"{name:<30}{ours_time * 1e3:>10.2f}{pandas_time * 1e3:>12.1f}{pandas_time / ours_time:>8.1f}x")


if __name__ == "__main__":
    main()
