#!/usr/bin/env bash
# Builds and installs the package, then runs the demo on a generated random-walk panel.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 -m pip install -q .
python3 -m vorn_factor_rs.demo "$@"
