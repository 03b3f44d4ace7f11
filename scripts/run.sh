#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the editor and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
bash scripts/build.sh release
program=build/release/src/host/nuv-formation-editor
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "The build did not produce $program." >&2
exit 1
