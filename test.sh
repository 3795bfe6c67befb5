#!/usr/bin/env bash
# Build Pelorus with its tests (in build-tests/) and run every test; the exit status is the tests'.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# The layers first: an include that points up fails the run before anything is built.
./scripts/check-layers.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORUS_BUILD_TESTS=ON >/dev/null
cmake --build build-tests
export QT_QPA_PLATFORM=offscreen
cd build-tests
set +e
ctest --output-on-failure --timeout 600 -j "$(nproc)" 2>&1 | tee ctest.log
status=${PIPESTATUS[0]}
# End with CTest's summary line, whatever came after it.
grep -E '^[0-9]+% tests passed' ctest.log | tail -n 1
exit "$status"
