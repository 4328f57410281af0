#!/usr/bin/env bash
# Builds and installs the package with its test dependencies, then runs the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 -m pip install -q ".[test]"
python3 -m pytest -q tests "$@"
