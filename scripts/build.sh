#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [DIR] [-DNAME=VALUE...] [--target NAME...]
# DIR defaults to build. Every project option is passed on each call (tests
# on, sanitizers and fuzzing off, unless an argument says otherwise), so what
# a folder holds never depends on which command configured it first. Without
# --target everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRV_TESTS=ON -DTRV_SANITIZE=OFF -DTRV_FUZZ=OFF)
targets=()
while [ $# -gt 0 ]; do
    case $1 in
        --target)
            [ $# -ge 2 ] || { echo "build.sh: --target needs a name" >&2; exit 2; }
            targets+=(--target "$2")
            shift 2
            ;;
        *)
            configure+=("$1")
            shift
            ;;
    esac
done
cmake -S . -B "$dir" "${configure[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
