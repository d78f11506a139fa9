#!/usr/bin/env bash
# What Varno's popup costs, against mpv showing the same stream, and whether a full grid keeps
# the cameras' picture rate. Needs an X display and a private session (scripts/bench runs it
# through scripts/test-session), or a sway session (tests/wayland/sway_session.sh), where it
# measures the single view on Wayland.
#
#   bench/popup_cpu.sh BUILD_DIR
#
# Each program runs alone on the display (one after the other) and its CPU time (user + system,
# from /proc/<pid>/stat) is read over a fixed window after a warm-up. VARNO_BENCH_ROUNDS,
# VARNO_BENCH_WARMUP and VARNO_BENCH_SECONDS change the defaults (3 rounds, 6 s, 15 s). Output:
#   cpu single_varno <s/s>   one 1920x1080 30 fps MJPEG camera in the single view, default width
#   cpu single_mpv <s/s>     mpv showing that stream in a 400x225 window
#   ratio single_vs_mpv <x>  the median round's Varno / mpv; goal <= 0.5
#   cpu grid_varno <s/s>     nine 1280x720 15 fps cameras in the grid
#   fps grid_min <x>         pictures per second of the slowest grid tile; goal: 15
#   cpu grid_main <s/s>      nine 1920x1080 15 fps cameras in the grid, no grid addresses
#   cpu grid_substream <s/s> the same nine with 640x360 15 fps grid addresses
#   ratio grid_substream_vs_main <x>  the median round's substream / main; goal <= 0.35
# On Wayland the single view's lines end in "_wayland" (Varno with QT_QPA_PLATFORM=wayland, mpv
# with --vo=wlshm, floating at 400x225), and there is no grid.
set -euo pipefail

build=${1:?usage: bench/popup_cpu.sh BUILD_DIR}
warmup=${VARNO_BENCH_WARMUP:-6}
window=${VARNO_BENCH_SECONDS:-15}
rounds=${VARNO_BENCH_ROUNDS:-3}
varno="$build/src/varno"
testcam="$build/tools/varno-testcam/varno-testcam"

source "$(dirname "$0")/cpu_measure.sh"

if [ -n "${SWAYSOCK:-}" ]; then
    suffix=_wayland
    mpv_output=(--vo=wlshm)
    export QT_QPA_PLATFORM=wayland
    # sway tiles every new window: mpv floats at its --geometry size, as it shows on X11.
    swaymsg 'for_window [app_id="mpv"] "floating enable, resize set 400 225"' >/dev/null
    start_camera
else
    [ -n "${DISPLAY:-}" ] || { echo "popup_cpu: no X display; run it through scripts/test-session" >&2; exit 1; }
    suffix=""
    mpv_output=(--vo=x11)
    start_tray_and_camera
fi
stream1080="$stream?size=1920x1080&fps=30"
stream720="$stream?size=1280x720&fps=15"
stream360="$stream?size=640x360&fps=15"
stream1080grid="$stream?size=1920x1080&fps=15"

# write_settings NAME MODE COUNT URL [GRID_URL]: a settings folder with COUNT MJPEG cameras of
# URL, all in the grid, with GRID_URL as their grid address when given.
write_settings() {
    local sources="" i
    for i in $(seq "$3"); do
        sources+="${sources:+,}$(camera_name="Camera $i" camera_grid_url="${5:-}" camera_json mjpeg "$4")"
    done
    settings_folder "$1" "$2" "[$sources]"
}

# run_varno NAME MODE COUNT URL [GRID_URL]: Varno's CPU per second into $result; picture counts
# go to NAME.tsv. Not run in a subshell, so the clean-up knows every process.
run_varno() {
    local config pid
    config=$(write_settings "$1" "$2" "$3" "$4" "${5:-}")
    XDG_CONFIG_HOME="$config" VARNO_STATS_FILE="$scratch/$1.tsv" "$varno" --open \
        >"$scratch/$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    read -r result _ <<<"$(cpu_per_second "$pid")"
    popup_shown || echo "popup_cpu: Varno's popup did not show ($1)" >&2
    stop "$pid"
}

# min_fps FILE COUNT: the lowest picture rate of COUNT cameras (0 for a camera with no line).
min_fps() {
    awk -F'\t' -v want="$2" '
        { rate = $2 > 0 ? ($1 - 1) / $2 : 0; if (n == 0 || rate < low) low = rate; n++ }
        END { if (n < want) low = 0; printf "%.1f\n", low }' "$1"
}

# Varno and mpv take turns, so a burst of load on the shared machine does not fall on one side
# only; each round gives one ratio and the median round counts.
echo "# single view${suffix:+ on Wayland}: one 1920x1080 30 fps camera; ${rounds} rounds of ${warmup} s warm-up, ${window} s measured"
singles=() mpvs=() ratios=()
for round in $(seq "$rounds"); do
    run_varno "single$round" single 1 "$stream1080"
    singles+=("$result")
    echo "# round $round: Varno $result s/s, $(min_fps "$scratch/single$round.tsv" 1) pictures/s"

    mpv --no-config --no-audio --hwdec=no "${mpv_output[@]}" --profile=low-latency --geometry=400x225 \
        "$stream1080" >"$scratch/mpv.log" 2>&1 &
    mpv_pid=$!
    pids+=("$mpv_pid")
    read -r mpv _ <<<"$(cpu_per_second "$mpv_pid")"
    mpvs+=("$mpv")
    stop "$mpv_pid"
    echo "# round $round: mpv ${mpvs[-1]} s/s"
    ratios+=("$(ratio_of "$result" "$mpv")")
done
echo "cpu single_varno$suffix $(median "${singles[@]}")"
echo "cpu single_mpv$suffix $(median "${mpvs[@]}")"
if [ -n "$suffix" ]; then
    echo "# Varno's CPU / mpv's CPU for the same 1080p stream on Wayland (goal <= 0.5)"
    echo "ratio single_vs_mpv$suffix $(median "${ratios[@]}")"
    exit 0
fi

echo "# grid: nine 1280x720 15 fps cameras"
run_varno grid grid 9 "$stream720"
grid=$result
echo "cpu grid_varno $grid"
awk -F'\t' '{ printf "# %s: %d pictures in %.1f s, %.1f per second\n", $3, $1, $2, ($2 > 0 ? ($1 - 1) / $2 : 0) }' \
    "$scratch/grid.tsv"

# The same grid with and without grid addresses, taking turns as above.
echo "# grid: nine 1920x1080 15 fps cameras, without and with 640x360 grid addresses"
mains=() subs=() grid_ratios=()
for round in $(seq "$rounds"); do
    run_varno "gridmain$round" grid 9 "$stream1080grid"
    mains+=("$result")
    run_varno "gridsub$round" grid 9 "$stream1080grid" "$stream360"
    subs+=("$result")
    echo "# round $round: main ${mains[-1]} s/s ($(min_fps "$scratch/gridmain$round.tsv" 9) pictures/s" \
        "in the slowest tile), substream $result s/s ($(min_fps "$scratch/gridsub$round.tsv" 9))"
    grid_ratios+=("$(ratio_of "$result" "${mains[-1]}")")
done
echo "cpu grid_main $(median "${mains[@]}")"
echo "cpu grid_substream $(median "${subs[@]}")"

echo "# Varno's CPU / mpv's CPU for the same 1080p stream (goal <= 0.5)"
echo "ratio single_vs_mpv $(median "${ratios[@]}")"
echo "# pictures per second of the slowest of nine grid tiles (goal: 15)"
echo "fps grid_min $(min_fps "$scratch/grid.tsv" 9)"
echo "# CPU of nine 1920x1080 grid cameras with 640x360 grid addresses / without (goal <= 0.35)"
echo "ratio grid_substream_vs_main $(median "${grid_ratios[@]}")"
