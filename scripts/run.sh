#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the editor and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
program=build/release/src/host/nuv-formation-editor
say() { printf '\n==> %s\n' "$*"; }

say "1/3 Installing the Debian packages of scripts/packages.txt (skipped when all are there; may ask for your sudo password)."
bash scripts/setup.sh
say "2/3 Building the optimised program in build/release. The first build compiles everything: about 20 minutes of compiler time, so 3 to 5 minutes on 8 cores (longer on fewer); later builds take seconds."
bash scripts/build.sh release
if [ ! -x "$program" ]; then
  echo "The build did not produce $program." >&2
  exit 1
fi
say "3/3 Starting $program. Next time you can start it directly: $PWD/$program"
exec "$program" "$@"
