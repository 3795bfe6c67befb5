#!/usr/bin/env bash
# Builds the benchmark program for speed and runs the benchmarks, then prints the figures that
# say whether the program keeps up: the FFT against FFTW's long-double transform, the replay on
# 4 and 8 cores against one thread, the replay's audio seconds per second, and the hour turn
# with ten years of history against one without. Each figure is a ratio of two measurements
# taken in the same run of the same benchmark, so a busy machine moves both sides alike; each
# replay's ratio sets it against the mean of two one-thread replays, run just before and just
# after it.
#
#   scripts/bench.sh            every benchmark, then the table
#   scripts/bench.sh --ratios   only the runs the table comes from (a few minutes)
#
# The replays are pinned with taskset: cores 0-3 for 4 threads, cores 0-7 for 8, core 2 for the
# FFT. A machine with fewer cores gets the rows it can run. The FFT and the replay pairs run five
# times and the table gives the medians. Results stay in build-bench/results/.
set -euo pipefail
cd "$(dirname "$0")/.."

ratios_only=false
case "${1:-}" in
--ratios) ratios_only=true ;;
"") ;;
*)
    echo "usage: scripts/bench.sh [--ratios]" >&2
    exit 2
    ;;
esac

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELORUS_BUILD_BENCH=ON \
    -DPELORUS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target pelorus_bench >&2
bench="$PWD/$build/bench/pelorus_bench"
results="$PWD/$build/results"
rm -rf "$results"
mkdir -p "$results"
export QT_QPA_PLATFORM=offscreen
cores=$(nproc)

# run NAME CPUS FILTER [ARGS...]: one benchmark run on the given cores, its JSON kept as NAME.
run() {
    local name=$1 cpus=$2 filter=$3
    shift 3
    echo "== $name (cores $cpus): $filter" >&2
    taskset -c "$cpus" "$bench" --benchmark_filter="$filter" --benchmark_format=console \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >&2
}

run fft 2 '^BM_FFTInPlaceOverFftwl$' --benchmark_repetitions=5
if [ "$cores" -ge 4 ]; then
    run replay4 0-3 '^BM_ReplayOnThreads/4/' --benchmark_repetitions=5
fi
if [ "$cores" -ge 8 ]; then
    run replay8 0-7 '^BM_ReplayOnThreads/8/' --benchmark_repetitions=5
fi
run hourturn 0 '^BM_HourTurnWithTenYears'
if ! $ratios_only; then
    run rest "0-$((cores - 1))" '-(ReplayOnThreads|FFTInPlaceOverFftwl|HourTurnWithTenYears)'
fi

/usr/bin/python3 - "$results" <<'EOF'
import json, os, statistics, sys

results = sys.argv[1]

def benchmarks(name):
    path = os.path.join(results, name + ".json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]

def counter(name, bench_prefix, key):
    values = [b[key] for b in benchmarks(name) if b["name"].startswith(bench_prefix) and key in b]
    return statistics.median(values) if values else None

def replay(name, threads, key):
    return counter(name, "BM_ReplayOnThreads/%d/" % threads, key)

rows = []
def row(what, value, goal, met, fmt="%.2f"):
    rows.append((what, "-" if value is None else fmt % value, goal,
                 "-" if value is None else ("yes" if met(value) else "NO")))

row("FFT over fftwl (16384 points)", counter("fft", "BM_FFTInPlaceOverFftwl", "ratio"),
    "<= 1.00", lambda v: v <= 1.0)
for cores, name, goal in ((4, "replay4", 3.5), (8, "replay8", 6.0)):
    # The median of the ratios of each repetition's pair, run back to back.
    row("replay, %d threads over 1 on cores 0-%d" % (cores, cores - 1),
        replay(name, cores, "speedup_%d" % cores), ">= %.1f" % goal, lambda v, g=goal: v >= g)
    if cores == 8:
        row("replay on 8 threads, audio s per s", replay(name, cores, "audio_s_per_s_8"), "> 4000",
            lambda v: v > 4000, "%.0f")
row("hour turn, ten years of history over none (ms more)",
    counter("hourturn", "BM_HourTurnWithTenYears", "extra_ms"), "<= 50", lambda v: v <= 50, "%.1f")
# Resident memory moves in pages: less than one page a turn is no growth.
row("hour turn, resident memory added per turn (KB)",
    counter("hourturn", "BM_HourTurnWithTenYears", "rss_kb_per_turn"), "< 4", lambda v: v < 4, "%.1f")

width = max(len(r[0]) for r in rows)
print()
print("%-*s  %10s  %8s  %s" % (width, "figure", "value", "goal", "met"))
for what, value, goal, met in rows:
    print("%-*s  %10s  %8s  %s" % (width, what, value, goal, met))
EOF
