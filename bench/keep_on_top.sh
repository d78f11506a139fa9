#!/usr/bin/env bash
# What one camera costs in a window of its own ("Keep on Top", the popup closed) against the
# same camera in the popup's single view. Needs an X display and a private session (scripts/bench
# runs it through scripts/test-session).
#
#   bench/keep_on_top.sh BUILD_DIR
#
# Each Varno runs alone on the display, one after the other, round by round; its CPU time (user +
# system, from /proc/<pid>/stat) is read over a fixed window after a warm-up. VARNO_BENCH_ROUNDS,
# VARNO_BENCH_WARMUP and VARNO_BENCH_SECONDS change the defaults (3 rounds, 6 s, 15 s). Output:
#   cpu popup_varno <s/s>        one 1920x1080 30 fps MJPEG camera in the popup, default width
#   cpu keep_on_top_varno <s/s>  that camera in its own window (320 points wide), popup closed
#   ratio keep_on_top_vs_popup <x>  the median round's window / popup; goal <= 1.1
set -euo pipefail

build=${1:?usage: bench/keep_on_top.sh BUILD_DIR}
warmup=${VARNO_BENCH_WARMUP:-6}
window=${VARNO_BENCH_SECONDS:-15}
rounds=${VARNO_BENCH_ROUNDS:-3}
varno="$build/src/varno"
testcam="$build/tools/varno-testcam/varno-testcam"

source "$(dirname "$0")/cpu_measure.sh"

[ -n "${DISPLAY:-}" ] || { echo "keep_on_top: no X display; run it through scripts/test-session" >&2; exit 1; }
start_tray_and_camera
stream1080="$stream?size=1920x1080&fps=30"
id=$(new_id)

# run NAME ARGUMENTS...: Varno's CPU per second into $result.
run() {
    local name=$1 config pid
    shift
    config=$(camera_id="$id" settings_folder "$name" single "[$(camera_id="$id" camera_json mjpeg "$stream1080")]")
    if [ "$name" = keep_on_top ]; then
        printf 'cameraWindows="@ByteArray([{\\"camera\\":\\"%s\\",\\"x\\":1580,\\"y\\":860,\\"width\\":320,\\"height\\":180}])"\n' \
            "$(tr '[:upper:]' '[:lower:]' <<<"$id")" >>"$config/Varno/Varno.conf"
    fi
    XDG_CONFIG_HOME="$config" "$varno" "$@" >"$scratch/$name.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    read -r result _ <<<"$(cpu_per_second "$pid")"
    if [ "$name" = keep_on_top ]; then
        [ -n "$(xdotool search --onlyvisible --name ' — Varno$' 2>/dev/null)" ] ||
            echo "keep_on_top: the camera window did not show" >&2
        ! popup_shown || echo "keep_on_top: the popup showed as well" >&2
    else
        popup_shown || echo "keep_on_top: Varno's popup did not show" >&2
    fi
    stop "$pid"
}

popup=() onTop=() ratios=()
for _ in $(seq "$rounds"); do
    run popup --open
    popup+=("$result")
    run keep_on_top
    onTop+=("$result")
    ratios+=("$(ratio_of "$result" "${popup[-1]}")")
done

echo "# Varno CPU seconds per second, median of $rounds rounds"
echo "cpu popup_varno $(median "${popup[@]}")"
echo "cpu keep_on_top_varno $(median "${onTop[@]}")"
echo "# one camera in its own window / the same camera in the popup (goal <= 1.1)"
echo "ratio keep_on_top_vs_popup $(median "${ratios[@]}")"
