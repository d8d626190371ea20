#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping apt when all are present.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config zlib1g-dev libicu-dev qt6-base-dev
      libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libsqlite3-dev libsqlcipher-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
