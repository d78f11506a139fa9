#!/usr/bin/env bash
# Sixteen ffmpeg cameras in the grid, each reading a camera's typical sub-stream (H.264,
# 640x360 at 15 fps, a key picture every second) from one shared loopback RTSP server: how many
# pictures a second the slowest tile shows, and what Varno costs with its ffmpeg children. Needs an
# X display and a private session: scripts/bench runs it through scripts/test-session.
#
#   bench/grid16_rtsp.sh BUILD_DIR
#
# The stream is encoded once into BUILD_DIR and played by tests/support/rtsp_server.py as one
# stream that every camera joins (--shared), kept playing by a holder that copies it to nowhere.
# VARNO_BENCH_WARMUP and VARNO_BENCH_SECONDS change the warm-up and the window (10 s, 60 s).
# With VARNO_BENCH_BEFORE=<another build folder>, that Varno is measured too, after this one,
# and its figures follow as "# before: ..." lines. Output:
#   fps grid16_rtsp_min <x>   pictures a second of the slowest of the sixteen tiles; goal >= 14.5
#   cpu grid16_rtsp <s/s>     Varno and its ffmpeg children over the window
set -euo pipefail

build=${1:?usage: bench/grid16_rtsp.sh BUILD_DIR}
warmup=${VARNO_BENCH_WARMUP:-10}
window=${VARNO_BENCH_SECONDS:-60}
varno="$build/src/varno"
before=${VARNO_BENCH_BEFORE:-}
[ -z "$before" ] || [ -x "$before/src/varno" ] || { echo "grid16_rtsp: no Varno in $before" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "grid16_rtsp: no X display; run it through scripts/test-session" >&2; exit 1; }

# One stream plays through both runs, from the holder's start.
clip_seconds=$(((warmup + window + 20) * 2 + 20))
clip="$build/rtsp_360p15_${clip_seconds}s.mp4"
source "$(dirname "$0")/cpu_measure.sh"
encode_clip "$clip" 640x360 15 "$clip_seconds"

trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
pids+=($!)
mkfifo "$scratch/hold"
exec 3<>"$scratch/hold"
start_rtsp server "$clip" --shared
ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport tcp -i "$stream" -c copy -f null - \
    >/dev/null 2>&1 &
pids+=($!)

sources=""
for i in $(seq 16); do
    sources+="${sources:+,}$(camera_name="Camera $i" camera_json ffmpeg "$stream")"
done

# run_grid NAME PROGRAM: the CPU per second into $cpu, the slowest tile's rate into $slowest.
run_grid() {
    local config pid
    config=$(settings_folder "$1" grid "[$sources]")
    XDG_CONFIG_HOME="$config" VARNO_STATS_FILE="$scratch/$1.tsv" "$2" --open \
        >"$scratch/$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    read -r cpu _ <<<"$(cpu_per_second "$pid")"
    popup_shown || echo "grid16_rtsp: Varno's popup did not show ($1)" >&2
    stop "$pid"
    # A tile that never showed a picture has no line, or a rate of 0.
    slowest=$(awk -F'\t' '{ rate = $2 > 0 ? ($1 - 1) / $2 : 0; if (n == 0 || rate < min) min = rate; n++ }
        END { if (n < 16) min = 0; printf "%.1f\n", min + 0 }' "$scratch/$1.tsv")
    echo "# $1: $cpu s/s, tiles' pictures a second: $(awk -F'\t' '{ printf "%.1f ", ($2 > 0 ? ($1 - 1) / $2 : 0) }' "$scratch/$1.tsv")"
}

echo "# sixteen ffmpeg cameras in the grid, RTSP 640x360 15 fps H.264; ${warmup} s warm-up, ${window} s measured"
run_grid after "$varno"
after_cpu=$cpu after_slowest=$slowest
if [ -n "$before" ]; then
    run_grid before "$before/src/varno"
    echo "# before: fps grid16_rtsp_min $slowest"
    echo "# before: cpu grid16_rtsp $cpu"
fi
echo "# pictures a second of the slowest of sixteen RTSP tiles (goal >= 14.5)"
echo "fps grid16_rtsp_min $after_slowest"
echo "cpu grid16_rtsp $after_cpu"
