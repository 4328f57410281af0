"""Quantitative-finance factors over panel data, computed by a C++ core.

The native module ``_vorn_factor_rs`` takes pyarrow tables with the columns ``dt`` (timestamp),
``symbol`` (string) and numeric fields, evaluates factor expressions per instrument and returns
pyarrow tables. ``utils`` holds the normalisation and portfolio-weight kernels that work on one
record batch.
"""

from ._vorn_factor_rs import VornFactorError, get_operators, utils

__all__ = ["VornFactorError", "get_operators", "utils"]
