#!/usr/bin/env bash
# Build Pelorus (Release, in build/) and start it with the given options.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORUS_BUILD_TESTS=OFF >/dev/null
cmake --build build --target pelorus
exec ./build/pelorus "$@"
