#!/usr/bin/env bash
# Sets up a fresh machine, builds the viewer and runs it on the bundled level.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DTRV_TESTS=OFF
exec build/trv "$@"
