"""Demo: factors over a generated random-walk OHLCV panel (no download needed).

Run with ``python -m vorn_factor_rs.demo [instruments] [days]``.
"""

import sys
import time

import numpy as np
import pyarrow as pa

from vorn_factor_rs import _vorn_factor_rs as native


def random_walk_panel(instruments: int = 50, days: int = 250, seed: int = 7) -> pa.Table:
    """A deterministic OHLCV panel: one row per instrument and business day."""
    rng = np.random.default_rng(seed)
    dates = np.arange(np.datetime64("2022-01-03"), np.datetime64("2030-01-01"), dtype="datetime64[D]")
    dates = dates[np.is_busday(dates)][:days].astype("datetime64[ns]")
    n = instruments * days
    symbols = np.repeat([f"S{i:04d}" for i in range(instruments)], days)
    steps = rng.normal(0.0, 0.02, size=(instruments, days))
    close = 100.0 * np.exp(np.cumsum(steps, axis=1)).ravel()
    spread = np.abs(rng.normal(0.0, 0.01, size=n)) * close
    open_ = close * (1.0 + rng.normal(0.0, 0.005, size=n))
    volume = rng.lognormal(12.0, 0.5, size=n).round()
    return pa.table(
        {
            "dt": pa.array(np.tile(dates, instruments), pa.timestamp("ns")),
            "symbol": symbols,
            "open": open_,
            "high": np.maximum(open_, close) + spread,
            "low": np.minimum(open_, close) - spread,
            "close": close,
            "volume": volume,
        }
    )


FACTORS = {
    "ret_1d": "$close / Ref($close, 1) - 1",
    "ma_gap_20": "Mean($close, 20) / $close - 1",
    "range": "($high - $low) / $close",
    "cs_rank_close": "CSRank($close)",
    "cs_z_volume": "CSZscore(Log($volume))",
    "up_day": "$close > $open",
}


def main(argv: list[str]) -> None:
    instruments = int(argv[0]) if argv else 50
    days = int(argv[1]) if len(argv) > 1 else 250
    table = random_walk_panel(instruments, days)
    start = time.perf_counter()
    result = native._compute_arrow(
        table, list(FACTORS.values()), factor_names=list(FACTORS), output="pandas"
    )
    elapsed = time.perf_counter() - start
    print(f"{table.num_rows} rows x {len(FACTORS)} factors in {elapsed * 1000:.1f} ms")
    print(result.head(10).to_string())
    print("shape:", result.shape)


if __name__ == "__main__":
    main(sys.argv[1:])
