#!/usr/bin/env bash
# Builds the game and starts it: the start screen, then the chosen world at the console.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build >&2
exec build/voxelgame "$@"
