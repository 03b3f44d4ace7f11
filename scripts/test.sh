#!/usr/bin/env bash
# Sets up a fresh Debian machine and runs every test twice: built with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset ci), and in the optimised build that users run (preset
# ci-release, RelWithDebInfo). Both runs happen even when the first fails; the script fails when
# either does.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
failed=()
for preset in ci ci-release; do
  echo "== $preset: build"
  bash scripts/build.sh "$preset"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$(nproc)" || failed+=("$preset")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "tests failed in: ${failed[*]}"
  exit 1
fi
