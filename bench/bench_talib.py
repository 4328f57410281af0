"""TA-Lib indicators: this package against the `talib` package called per instrument.

    python bench/bench_talib.py [quick|full] [--repeat N] [--rows N]

1. Panel: 20 indicators (24 output columns: MACD and BBANDS give three each) over the random-walk
   panel, from the same pyarrow table to a pyarrow table, against a Python loop that calls talib
   on each instrument's arrays and assembles the same columns. Prints times and talib / ours.
2. One long series: each single-output indicator on one instrument of --rows rows, against the
   talib C function on the same array (no Python loop). A _compute_arrow call also imports the
   table, groups it and exports the result, which on one long series costs far more than any
   indicator; the script therefore times 16 copies of the indicator against 16 copies of `$close`
   and prints the marginal cost per indicator (ours / talib: below 1 means faster), plus the time
   of a single end-to-end call.

The panel holds a few NaN values; talib drops each instrument's leading NaN rows before computing
while our operators pass NaN through, so agreement is checked on a copy without NaN.
"""

import argparse

import numpy as np
import pyarrow as pa
import talib

from panel import SIZES, random_walk_panel
from timing import timed
from vorn_factor_rs import _vorn_factor_rs as native

C, H, L, V = "close", "high", "low", "volume"

# name, our expression, talib function, its inputs, parameters, output index (None: single output)
INDICATORS = [
    ("rsi", "TSRsi($close, 14)", "RSI", (C,), (14,), None),
    ("mom", "TSMom($close, 10)", "MOM", (C,), (10,), None),
    ("roc", "TSRoc($close, 10)", "ROC", (C,), (10,), None),
    ("cmo", "TSCmo($close, 14)", "CMO", (C,), (14,), None),
    ("trix", "TSTrix($close, 30)", "TRIX", (C,), (30,), None),
    ("dema", "TSDema($close, 30)", "DEMA", (C,), (30,), None),
    ("tema", "TSTema($close, 30)", "TEMA", (C,), (30,), None),
    ("trima", "TSTrima($close, 30)", "TRIMA", (C,), (30,), None),
    ("kama", "TSKama($close, 30)", "KAMA", (C,), (30,), None),
    ("wma", "TSTaWma($close, 30)", "WMA", (C,), (30,), None),
    ("slope", "TSLinRegSlope($close, 14)", "LINEARREG_SLOPE", (C,), (14,), None),
    ("tsf", "TSTsf($close, 14)", "TSF", (C,), (14,), None),
    ("correl", "TSCorrel($close, $volume, 30)", "CORREL", (C, V), (30,), None),
    ("atr", "TSAtr($high, $low, $close, 14)", "ATR", (H, L, C), (14,), None),
    ("adx", "TSAdx($high, $low, $close, 14)", "ADX", (H, L, C), (14,), None),
    ("cci", "TSCci($high, $low, $close, 14)", "CCI", (H, L, C), (14,), None),
    ("mfi", "TSMfi($high, $low, $close, $volume, 14)", "MFI", (H, L, C, V), (14,), None),
    ("obv", "TSObv($close, $volume)", "OBV", (C, V), (), None),
    ("macd", "TSMacd($close, 12, 26, 9)", "MACD", (C,), (12, 26, 9), 0),
    ("macd_sig", "TSMacdSig($close, 12, 26, 9)", "MACD", (C,), (12, 26, 9), 1),
    ("macd_hist", "TSMacdHist($close, 12, 26, 9)", "MACD", (C,), (12, 26, 9), 2),
    ("bb_up", "TSBbUp($close, 20, 2, 2)", "BBANDS", (C,), (20, 2.0, 2.0, 0), 0),
    ("bb_mid", "TSBbMid($close, 20, 2, 2)", "BBANDS", (C,), (20, 2.0, 2.0, 0), 1),
    ("bb_low", "TSBbLow($close, 20, 2, 2)", "BBANDS", (C,), (20, 2.0, 2.0, 0), 2),
]


def run_ours(table, indicators):
    return native._compute_arrow(
        table, [i[1] for i in indicators], factor_names=[i[0] for i in indicators]
    )


def run_talib(table, indicators):
    """Per instrument: slice the arrays, call each talib function once (all outputs), assemble."""
    symbols = table.column("symbol").to_numpy(zero_copy_only=False)
    order = np.argsort(symbols, kind="stable")  # our output order: symbol, then row order
    table = table.take(order)
    symbols = symbols[order]
    ends = np.flatnonzero(symbols[1:] != symbols[:-1]) + 1
    bounds = np.concatenate([[0], ends, [table.num_rows]])
    arrays = {c: table.column(c).to_numpy() for c in (C, H, L, V)}
    columns = {i[0]: np.empty(table.num_rows) for i in indicators}
    for start, stop in zip(bounds[:-1], bounds[1:]):
        done = {}
        for name, _, fn, inputs, params, output in indicators:
            key = (fn, params)
            if key not in done:
                done[key] = getattr(talib, fn)(*(arrays[c][start:stop] for c in inputs), *params)
            result = done[key] if output is None else done[key][output]
            columns[name][start:stop] = result
    return pa.table(
        {"dt": table.column("dt"), "symbol": table.column("symbol"), **columns}
    )


def without_nan(table):
    """The panel with each NaN input replaced by the previous row's value (100.0 at the start)."""
    columns = {}
    for name in table.column_names:
        values = table.column(name)
        if name in (C, H, L, V, "open"):
            v = values.to_numpy().copy()
            if np.isnan(v[0]):
                v[0] = 100.0
            idx = np.where(np.isnan(v), 0, np.arange(len(v)))
            v = v[np.maximum.accumulate(idx)]
            values = pa.array(v)
        columns[name] = values
    return pa.table(columns)


def agreement(table, indicators):
    """Largest difference between the engines on a NaN-free panel, scaled by each column's largest
    magnitude (talib trims leading NaN rows, we do not, so only NaN-free inputs compare)."""
    ours, theirs = run_ours(table, indicators), run_talib(table, indicators)
    worst, where = 0.0, "-"
    for name, *_ in indicators:
        a, b = ours.column(name).to_numpy(), theirs.column(name).to_numpy()
        if not np.array_equal(np.isnan(a), np.isnan(b)):
            return float("inf"), name
        ok = ~np.isnan(b)
        scale = max(np.max(np.abs(b[ok]), initial=0.0), 1e-300)
        diff = float(np.max(np.abs(a[ok] - b[ok]), initial=0.0)) / scale
        if diff > worst:
            worst, where = diff, name
    return worst, where


def single_series(rows, repeat, copies=16):
    rng = np.random.default_rng(7)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.02, rows)))
    spread = np.abs(rng.normal(0.0, 0.01, rows)) * close
    data = {C: close, H: close + spread, L: close - spread, V: rng.lognormal(13.0, 0.6, rows)}
    day = 86_400 * 10**9
    table = pa.table(
        {
            "dt": pa.array(np.arange(rows, dtype=np.int64) * day, pa.timestamp("ns")),
            "symbol": pa.array(["S"] * rows, pa.string()),
            **{k: pa.array(v) for k, v in data.items()},
        }
    )
    # The marginal cost of one indicator: `copies` identical factors (each evaluated on its own)
    # against as many factors that only copy $close, timed alternately (best of `repeat` each)
    # so that both see the same machine load, divided by `copies`.
    def marginal(expr):
        many, base = [expr] * copies, ["$close"] * copies
        best_many = best_base = float("inf")
        for _ in range(repeat):
            best_many = min(best_many, timed(native._compute_arrow, table, many, repeat=1)[0])
            best_base = min(best_base, timed(native._compute_arrow, table, base, repeat=1)[0])
        return max(best_many - best_base, 0.0) / copies

    one, _ = timed(native._compute_arrow, table, ["$close"], repeat=repeat)
    print(f"\none series of {rows} rows; a call computing only $close takes {one * 1e3:.1f} ms "
          f"(import, split, export)")
    print(f"{'indicator':<10}{'talib ms':>10}{'ours ms':>10}{'ratio':>8}{'end-to-end ms':>15}")
    worst = 0.0
    for name, expr, fn, inputs, params, output in INDICATORS:
        if output is not None:
            continue
        args = [data[c] for c in inputs]
        t_ta, _ = timed(lambda: getattr(talib, fn)(*args, *params), repeat=repeat)
        ours = marginal(expr)
        t_single, _ = timed(native._compute_arrow, table, [expr], repeat=repeat)
        worst = max(worst, ours / t_ta)
        print(f"{name:<10}{t_ta * 1e3:>10.2f}{ours * 1e3:>10.2f}{ours / t_ta:>8.2f}"
              f"{t_single * 1e3:>15.1f}")
    print(f"worst ratio ours / talib (marginal cost per indicator): {worst:.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("size", nargs="?", default="quick", choices=sorted(SIZES))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--rows", type=int, default=1_000_000)
    args = parser.parse_args()
    instruments, days = SIZES[args.size]
    table = random_walk_panel(instruments, days)
    print(f"talib {talib.__version__} (TA-Lib C {talib.__ta_version__})")
    print(f"panel: {instruments} instruments x {days} days = {table.num_rows} rows, "
          f"{len(INDICATORS)} output columns from 20 indicators")

    t_ours, _ = timed(run_ours, table, INDICATORS, repeat=args.repeat)
    t_ta, _ = timed(run_talib, table, INDICATORS, repeat=args.repeat)
    print(f"ours {t_ours * 1e3:.1f} ms, talib per instrument {t_ta * 1e3:.1f} ms, "
          f"talib / ours = {t_ta / t_ours:.2f}x")
    worst, where = agreement(without_nan(table), INDICATORS)
    print(f"agreement on the panel with NaN inputs filled: max scaled difference {worst:.2e} "
          f"({where})")

    single_series(args.rows, args.repeat)


if __name__ == "__main__":
    main()
