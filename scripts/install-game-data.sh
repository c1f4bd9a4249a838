#!/usr/bin/env bash
# Installs the free game's data and the tools the game-levels stage of
# scripts/test.sh uses (see scripts/install-deps.sh, which installs every
# package the project needs). Idempotent.
exec bash "$(dirname "$0")/install-deps.sh" --game-data
