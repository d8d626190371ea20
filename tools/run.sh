#!/usr/bin/env bash
# Installs what is missing, builds the release tree and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
if [ -x build/app/vaultledger ]; then
  exec build/app/vaultledger "$@"
else
  exec build/tools/selfcheck
fi
