#!/usr/bin/env bash
# Whether Varno's memory grows while libmpv plays: two played cameras in the grid, an HLS camera
# and a Home Assistant camera (the fake server of the tests, handing out its own live HLS
# stream), both 640x360 H.264 at 25 fps in 1 s segments from bench/hls_live_server.py. Needs an
# X display and a private session with a keyring: scripts/bench runs it through
# scripts/test-session.
#
#   bench/hls_growth.sh BUILD_DIR
#
# Resident sizes come from /proc/<pid>/status, after VARNO_BENCH_FROM_SECONDS (default 60) of
# the open popup and again at VARNO_BENCH_TO_SECONDS (default 300); a screenshot of the popup at
# the first reading goes to BUILD_DIR/results/hls_growth_popup.png. Output:
#   mb hls2_from_rss <x>   resident size at the first reading
#   mb hls2_to_rss <x>     resident size at the second reading
#   mb hls2_growth <x>     the difference; goal <= 5
set -euo pipefail

build=${1:?usage: bench/hls_growth.sh BUILD_DIR}
from_seconds=${VARNO_BENCH_FROM_SECONDS:-60}
to_seconds=${VARNO_BENCH_TO_SECONDS:-300}
varno="$build/src/varno"
fake_home_assistant="$build/bench/varno-fake-home-assistant"
[ -n "${DISPLAY:-}" ] || { echo "hls_growth: no X display; run it through scripts/test-session" >&2; exit 1; }
[ -x "$fake_home_assistant" ] || { echo "hls_growth: $fake_home_assistant is missing" >&2; exit 1; }
warmup=0 window=0
source "$(dirname "$0")/cpu_measure.sh"

# The stream outlasts the run: the live playlist ends with its last segment.
clip_seconds=$((to_seconds + 60))
hls="$build/hls_360p25_${clip_seconds}s"
encode_hls "$hls" 640x360 25 "$clip_seconds"

trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
pids+=($!)
# The servers end when their standard input closes: a FIFO that this script holds open.
mkfifo "$scratch/hold"
exec 3<>"$scratch/hold"

start_hls hls_player "$hls"
player_stream=$stream
start_hls hls_homeassistant "$hls"
start_home_assistant "$stream"

sources="$(camera_name="HLS" camera_json player "$player_stream")"
sources+=",$(camera_name="Yard" camera_id=$yard_id camera_json homeassistant "$base" camera.yard)"
config=$(settings_folder hls_growth grid "[$sources]")

XDG_CONFIG_HOME="$config" "$varno" --open \
    >"$scratch/varno.log" 2>&1 &
varno_pid=$!
pids+=("$varno_pid")
echo "# two played cameras in the grid (HLS and Home Assistant, 640x360 25 fps), popup open"
for ((t = 0; t < to_seconds; t += 30)); do
    step=$((to_seconds - t < 30 ? to_seconds - t : 30))
    if [ "$t" -lt "$from_seconds" ] && [ $((t + step)) -ge "$from_seconds" ]; then
        sleep $((from_seconds - t))
        from=$(rss "$varno_pid")
        echo "# popup open ${from_seconds} s: $from MB"
        mkdir -p "$build/results"
        popup_window=$(xdotool search --onlyvisible --name '^Varno$' 2>/dev/null | head -n 1)
        [ -n "$popup_window" ] && import -window "$popup_window" "$build/results/hls_growth_popup.png" 2>/dev/null &&
            echo "# the popup then (locale ${LANG:-unset}): $build/results/hls_growth_popup.png"
        [ $((t + step)) -gt "$from_seconds" ] || continue
        sleep $((t + step - from_seconds))
    else
        sleep "$step"
    fi
    echo "# popup open $((t + step)) s: $(rss "$varno_pid") MB"
done
popup_shown || echo "hls_growth: Varno's popup did not show" >&2
to=$(rss "$varno_pid")
stop "$varno_pid"

echo "# resident size after ${from_seconds} s and after ${to_seconds} s, and the growth between (goal <= 5)"
echo "mb hls2_from_rss $from"
echo "mb hls2_to_rss $to"
echo "mb hls2_growth $(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.1f\n", b - a }')"
