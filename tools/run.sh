#!/usr/bin/env bash
# Installs what is missing, builds the program (only it and what it links)
# and starts it with the arguments given, from the caller's folder, so that
# a relative file name names the caller's file.
set -euo pipefail
caller=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target vaultledger
cd "$caller"
exec "$root/build/app/vaultledger" "$@"
