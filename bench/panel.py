"""Deterministic random-walk OHLCV panels for the benchmarks.

`random_walk_panel(instruments, days, seed)` returns a pyarrow table with "dt" (timestamp[ns]),
"symbol" and open/high/low/close/volume, one row per instrument and business day, a few rows
missing (about 0.5 %) and a few NaN values (about 0.2 % per column), rows ordered by symbol then
date.
"""

import numpy as np
import pyarrow as pa

SIZES = {"quick": (200, 500), "full": (1000, 2500)}


def random_walk_panel(instruments: int, days: int, seed: int = 42) -> pa.Table:
    rng = np.random.default_rng(seed)
    all_days = np.arange(np.datetime64("2010-01-04"), np.datetime64("2040-01-01"), dtype="datetime64[D]")
    dates = all_days[np.is_busday(all_days)][:days].astype("datetime64[ns]")
    n = instruments * days
    steps = rng.normal(0.0002, 0.02, size=(instruments, days))
    close = (50.0 + 100.0 * rng.random((instruments, 1))) * np.exp(np.cumsum(steps, axis=1))
    close = close.ravel()
    open_ = close * (1.0 + rng.normal(0.0, 0.005, size=n))
    spread = np.abs(rng.normal(0.0, 0.01, size=n)) * close
    high = np.maximum(open_, close) + spread
    low = np.minimum(open_, close) - spread
    volume = rng.lognormal(13.0, 0.6, size=n).round()
    columns = {"open": open_, "high": high, "low": low, "close": close, "volume": volume}
    for values in columns.values():
        values[rng.random(n) < 0.002] = np.nan
    keep = rng.random(n) >= 0.005
    symbols = np.repeat(np.array([f"S{i:05d}" for i in range(instruments)]), days)
    return pa.table(
        {
            "dt": pa.array(np.tile(dates, instruments)[keep], pa.timestamp("ns")),
            "symbol": pa.array(symbols[keep], pa.string()),
            **{name: values[keep] for name, values in columns.items()},
        }
    )
