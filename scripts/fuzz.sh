#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for a bounded time on a
# copy of its seed corpus in tests/fuzz/corpus/. Any crash, hang or sanitizer report fails the run
# and leaves the input that caused it in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
./scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPELORUS_FUZZ=ON -DPELORUS_BUILD_TESTS=OFF -DPELORUS_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target FuzzSettings FuzzDailyRestore FuzzRecording FuzzHourly FuzzStatusRequest \
    FuzzFtpReplies
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp
status=0
for pair in FuzzSettings:settings FuzzDailyRestore:daily FuzzHourly:hourly FuzzRecording:recording \
    FuzzStatusRequest:status FuzzFtpReplies:ftp; do
    target=${pair%%:*}
    corpus=${pair##*:}
    work=build-fuzz/corpus/$corpus
    findings=build-fuzz/findings/$corpus
    mkdir -p "$work" "$findings"
    cp -n tests/fuzz/corpus/"$corpus"/* "$work"/ 2>/dev/null || true
    echo "fuzz: $target for $seconds s"
    if ! build-fuzz/tests/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings"/ -print_final_stats=1 "$work" 2> "build-fuzz/$target.log"; then
        echo "fuzz: $target FAILED; see build-fuzz/$target.log and $findings/" >&2
        tail -n 30 "build-fuzz/$target.log" >&2
        status=1
    else
        grep -E '^stat::number_of_executed_units' "build-fuzz/$target.log" || true
    fi
done
exit $status
