#!/usr/bin/env bash
# Measures whether Zelbrik is fast and light: builds it in Release in
# build-bench/, runs every benchmark several times, prints one table and
# writes it to bench/results.json. Figures only: a missed target is
# flagged, never failed.
#
#   ./bench.sh              three runs of everything (about 10 minutes)
#   ./bench.sh --runs N     N runs
#   ./bench.sh --quick      one short run of every step (a smoke run)
#   ./bench.sh --build DIR  use a build that is already there
#   ./bench.sh --out FILE   write the JSON there instead
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

runs=3
quick=0
build=
out=$root/bench/results.json
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick=1; runs=1 ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --out) out=$2; shift ;;
    *) echo "usage: ./bench.sh [--quick] [--runs N] [--build DIR] [--out FILE]" >&2; exit 2 ;;
    esac
    shift
done

scripts/install-deps.sh --bench
if [ -z "$build" ]; then
    build=$root/build-bench
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELBRIK_BENCH=ON > /dev/null
    cmake --build "$build" -j"$(nproc)" > /dev/null
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/zelbrik-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
samples=$work/samples
: > "$samples"

export ZELBRIK_BIN=$build/zelbrik
export ZELBRIK_ASSET_DIR=$build/assets
export AUDIO_CLOCK=$build/bench/audio_clock
export SPRITE_FIND=$build/bench/bench_sprite_find
export PRESENT_BENCH=$build/bench/present_bench
export SCREEN_CHANGES=$build/bench/screen_changes

step() { echo "bench: $*" >&2; }

quick_figures="cpu_menu_5x xcpu_menu_5x shown_menu_5x cpu_match_5x xcpu_match_5x shown_match_5x
    latency_median_5x peak_memory_5x startup_first_frame_5x replay_ticks check_replay_file net_resim_ticks net_wire_each_way
    ratio_one_player ratio_two_players ratio_end_sequence datafile_load options_save
    startup_first_frame startup_to_menu cpu_menu cpu_options cpu_quit_prompt cpu_match
    ticks_60s_quiet ticks_60s_loaded sound_produced_quiet sound_stalls_loaded peak_memory
    present_1x present_5x fps_menu fps_match"

# A game run that goes wrong loses its figures, not the benchmark; only the
# smoke run, whose point is that every step works, fails for it.
failed=0
game_run()
{
    bash "$root/bench/game_run.sh" "$1" "$samples" "${@:2}" && return 0
    step "that run gave no figures"
    failed=$((failed + 1))
}

step "frame composition, datafile and options"
mkdir -p "$work/options"
"$build/bench/frame_bench" "$build/zelbrik.dat" "$work/options" "$([ $quick = 1 ] && echo 2 || echo 15)" >> "$samples"

step "checking replays"
"$build/bench/replay_bench" "$build/zelbrik.dat" "$root/tests/replays" "$([ $quick = 1 ] && echo 2 || echo 9)" >> "$samples"

step "--check-replay of the longest golden replay, process start included"
longest=$(ls -S "$root"/tests/replays/*.zbr | head -n 1)
for ((i = 0; i < $([ $quick = 1 ] && echo 3 || echo 31); i++)); do
    t0=$(date +%s%N)
    env -u DISPLAY "$build/zelbrik" --check-replay "$longest" > /dev/null
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
done | sort -n | awk '{ t[NR] = $1 } END { printf "check_replay_file ms %.1f\n", t[int((NR + 1) / 2)] / 1000 }' >> "$samples"

step "video export"
mkdir -p "$work/video"
if [ $quick = 1 ]; then
    bash bench/video_export.sh "$build/zelbrik" "$root/tests/replays/two-player-left-in-the-end.zbr" 657 "$work/video" >> "$samples"
else
    bash bench/video_export.sh "$build/zelbrik" "$root/tests/replays/two-player.zbr" 3715 "$work/video" >> "$samples"
fi

step "network matches over a fake link"
"$build/bench/sync_bench" >> "$samples"

step "watchers: bytes a second on the wire"
bash bench/watch_bytes.sh "$build" "$([ $quick = 1 ] && echo 10 || echo 40)" >> "$samples" ||
    { step "that run gave no figures"; failed=$((failed + 1)); }

step "presenting a frame"
game_run present "$([ $quick = 1 ] && echo 2 || echo 15)"

# The web page, when ./web.sh and the web test's driver are there.
if [ -f build-web/zelbrik.wasm ] && [ -d tests/web/node_modules/puppeteer-core ]; then
    step "the web page"
    node bench/web_page.mjs build-web "$([ $quick = 1 ] && echo 1 || echo 5)" \
        "$([ $quick = 1 ] && echo 10 || echo 60)" >> "$samples" || step "the web page gave no figures"
fi

echo "size_executable MB $(du -b "$build/zelbrik" | awk '{ printf "%.2f", $1 / 1048576 }')" >> "$samples"
echo "size_datafile KB $(du -b "$build/zelbrik.dat" | awk '{ printf "%.0f", $1 / 1024 }')" >> "$samples"

if [ $quick = 1 ]; then
    step "the game, each step briefly"
    # One busy process is enough to show that the load starts and stops.
    LOAD_WORKERS=1 game_run quick
    step "the game at 5x, each step briefly"
    BENCH_SCALE=5 game_run quick
else
    for ((r = 1; r <= runs; r++)); do
        step "run $r of $runs: start-up at 5x"
        BENCH_SCALE=5 game_run startup
        step "run $r of $runs: the screens at 5x"
        BENCH_SCALE=5 game_run screens
        step "run $r of $runs: a match and its end sequence at 5x, and a key's way to the screen"
        BENCH_SCALE=5 game_run match
        step "run $r of $runs: start-up"
        game_run startup
        step "run $r of $runs: the screens"
        game_run screens
        step "run $r of $runs: a quiet match"
        game_run match
        step "run $r of $runs: a match with every core busy"
        game_run match-loaded
        step "run $r of $runs: the end sequence"
        game_run end
    done
    # Network namespaces need root.
    if [ "$(id -u)" = 0 ]; then
        step "matches by code through the router lab, each path"
        bash bench/router_paths.sh "$build" "$runs" >> "$samples" || step "the router lab gave no figures"
    else
        step "the router lab needs root: its figures are left out"
    fi
fi

# The input delay over a delayed link needs network namespaces: root only,
# and once (some eight minutes).
if [ $quick = 0 ] && [ "$(id -u)" = 0 ]; then
    step "the input delay at 50, 100 and 150 ms round trip"
    bash bench/net_delay.sh "$build" >> "$samples"
fi

mkdir -p "$(dirname "$out")"
awk -f bench/report.awk -v json="$out" -v date="$(date -u '+%Y-%m-%d %H:%M UTC')" \
    -v cores="$(nproc)" -v runs="$runs" -v quick="$quick" bench/figures.txt "$samples"
echo "Written to $out"

# The smoke run must have measured every kind of figure it can reach.
if [ $quick = 1 ]; then
    for name in $quick_figures; do
        grep -q "^$name " "$samples" || { step "no figure $name"; failed=$((failed + 1)); }
    done
    [ $failed = 0 ]
fi
