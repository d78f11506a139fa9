#!/usr/bin/env bash
# How soon Varno's popup, opened a second time, shows a picture: the camera's remembered picture
# at the first paint, then its first new one. Needs an X display and a private session:
# scripts/bench runs it through scripts/test-session.
#
#   bench/reopen.sh BUILD_DIR
#
# One 1920x1080 30 fps MJPEG camera from varno-testcam on loopback, in the single view. Each
# round starts Varno with --open, lets the camera play, closes the popup with Escape, and opens
# it again with a second `varno --open` (which hands its arguments to the running Varno); the
# times come from VARNO_STATS_FILE and count from the popup's Show event. VARNO_BENCH_ROUNDS
# changes the number of rounds (default 5). Output:
#   ms reopen_first_paint <x>   median time from the second showing to the first paint with a
#                               picture in it; goal <= 50
#   ms reopen_live <x>          median time from the second showing to the first new picture;
#                               goal <= 150
set -euo pipefail

build=${1:?usage: bench/reopen.sh BUILD_DIR}
rounds=${VARNO_BENCH_ROUNDS:-5}
varno="$build/src/varno"
testcam="$build/tools/varno-testcam/varno-testcam"
[ -n "${DISPLAY:-}" ] || { echo "reopen: no X display; run it through scripts/test-session" >&2; exit 1; }

source "$(dirname "$0")/cpu_measure.sh"

start_tray_and_camera

# wait_until SECONDS COMMAND...: polls COMMAND every 50 ms; false when it never held.
wait_until() {
    local tries=$(($1 * 20))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

popup_hidden() { ! popup_shown; }

config=$(settings_folder reopen single "[$(camera_json mjpeg "$stream?size=1920x1080&fps=30")]")
paints=() lives=()
for round in $(seq "$rounds"); do
    stats="$scratch/round$round.tsv"
    XDG_CONFIG_HOME="$config" VARNO_STATS_FILE="$stats" "$varno" --open \
        >"$scratch/round$round.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_until 10 popup_shown || echo "reopen: the popup did not show (round $round)" >&2
    sleep 2 # pictures flowing, the window settled
    xdotool key Escape
    wait_until 5 popup_hidden || echo "reopen: the popup did not close (round $round)" >&2
    sleep 1
    XDG_CONFIG_HOME="$config" "$varno" --open >>"$scratch/round$round.log" 2>&1
    wait_until 5 popup_shown || echo "reopen: the popup did not show again (round $round)" >&2
    sleep 1
    stop "$pid"
    read -r paint live < <(awk -F'\t' '{ print $5, $6 }' "$stats")
    echo "# round $round: first paint with a picture ${paint} ms, first new picture ${live} ms after showing again"
    paints+=("$paint")
    lives+=("$live")
done

echo "# milliseconds from the popup showing again to its first paint with a picture (goal <= 50)"
echo "ms reopen_first_paint $(median "${paints[@]}")"
echo "# milliseconds from the popup showing again to the camera's first new picture (goal <= 150)"
echo "ms reopen_live $(median "${lives[@]}")"
