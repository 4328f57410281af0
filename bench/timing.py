"""The one timer of the benchmarks: best wall time over repeated calls."""

import time


def timed(fn, *args, repeat=1):
    """Calls fn(*args) `repeat` times; returns (best seconds, result of the last call)."""
    best, out = float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        out = fn(*args)
        best = min(best, time.perf_counter() - start)
    return best, out
