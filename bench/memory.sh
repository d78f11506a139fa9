#!/usr/bin/env bash
# What Varno keeps in memory: started with only its tray icon, with nine cameras in the grid, and
# after the popup has closed. Needs an X display and a private session: scripts/bench runs it
# through scripts/test-session.
#
#   bench/memory.sh BUILD_DIR
#
# Nine cameras on loopback in the grid: five 1280x720 15 fps MJPEG streams and three snapshots
# at 1 s from varno-testcam, and one MJPEG camera (bench/big_part_server.py) whose first answer
# is a 20 MB picture without an end marker. Resident sizes come from /proc/<pid>/status.
# VARNO_BENCH_OPEN_SECONDS (default 180) and VARNO_BENCH_CLOSED_SECONDS (default 30) change the
# phases. Output:
#   mb idle_rss <x>     started, tray icon only, no popup yet; goal <= 60
#   mb grid9_rss <x>    at the end of the open phase; goal <= 150
#   mb closed_rss <x>   that long after the popup closed; goal <= 90
set -euo pipefail

build=${1:?usage: bench/memory.sh BUILD_DIR}
open_seconds=${VARNO_BENCH_OPEN_SECONDS:-180}
closed_seconds=${VARNO_BENCH_CLOSED_SECONDS:-30}
varno="$build/src/varno"
testcam="$build/tools/varno-testcam/varno-testcam"
[ -n "${DISPLAY:-}" ] || { echo "memory: no X display; run it through scripts/test-session" >&2; exit 1; }
warmup=0 window=0
source "$(dirname "$0")/cpu_measure.sh"

start_tray_and_camera
snapshot=${stream%/stream.mjpeg}/snapshot.jpg
curl -s -o "$scratch/picture.jpg" "$snapshot?size=1280x720"
/usr/bin/python3 "$(dirname "$0")/big_part_server.py" --picture "$scratch/picture.jpg" \
    >"$scratch/big.out" 2>"$scratch/big.err" &
pids+=($!)
big=""
wait_for_line "$scratch/big.out" && read -r _ big <"$scratch/big.out" || true
[ -n "$big" ] || { echo "memory: the big-picture camera did not start" >&2; exit 1; }

sources=""
for i in 1 2 3 4 5; do
    sources+="${sources:+,}$(camera_name="Stream $i" camera_json mjpeg "$stream?size=1280x720&fps=15")"
done
sources+=",$(camera_name="Big picture" camera_json mjpeg "$big")"
for i in 1 2 3; do
    # A one-second interval: the JSON's "interval" is 2 in camera_json, so it is set here.
    sources+=",$(camera_name="Snapshot $i" camera_json snapshot "$snapshot?size=1280x720" | sed 's/"interval":2/"interval":1/')"
done
config=$(settings_folder memory grid "[$sources]")

XDG_CONFIG_HOME="$config" "$varno" >"$scratch/varno.log" 2>&1 &
varno_pid=$!
pids+=("$varno_pid")
sleep 10
idle=$(rss "$varno_pid")
echo "# started, tray icon only: $idle MB"

XDG_CONFIG_HOME="$config" "$varno" --open >>"$scratch/varno.log" 2>&1
sleep 5
popup_shown || echo "memory: Varno's popup did not show" >&2
for ((t = 5; t < open_seconds; t += 30)); do
    echo "# popup open ${t} s: $(rss "$varno_pid") MB"
    sleep $((open_seconds - t < 30 ? open_seconds - t : 30))
done
open=$(rss "$varno_pid")
echo "# popup open ${open_seconds} s: $open MB"

xdotool key Escape
sleep 2
popup_shown && echo "memory: the popup did not close on Escape" >&2
sleep $((closed_seconds > 2 ? closed_seconds - 2 : 0))
closed=$(rss "$varno_pid")
echo "# popup closed ${closed_seconds} s: $closed MB"
stop "$varno_pid"

echo "# resident size, tray icon only, no popup yet (goal <= 60)"
echo "mb idle_rss $idle"
echo "# resident size with nine cameras in the grid after ${open_seconds} s (goal <= 150)"
echo "mb grid9_rss $open"
echo "# resident size ${closed_seconds} s after the popup closed (goal <= 90)"
echo "mb closed_rss $closed"
