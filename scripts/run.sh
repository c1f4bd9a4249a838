#!/usr/bin/env bash
# Sets up a fresh machine, builds the viewer and runs it on the bundled level.
# It builds only the viewer, in the same folder and with the same options as
# scripts/test.sh, so either command may come first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build --target trv
exec build/trv "$@"
