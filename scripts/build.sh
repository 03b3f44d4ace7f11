#!/usr/bin/env bash
# Configures and builds one preset (dev, ci or release).
set -euo pipefail
preset="${1:-dev}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
