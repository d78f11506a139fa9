#!/usr/bin/env bash
# What a player camera (HLS through libmpv) costs in Varno's popup, against mpv showing the same
# playlist, and how long the popup waits for the first picture of a Home Assistant camera. Needs
# an X display and a private session with a keyring: scripts/bench runs it through
# scripts/test-session.
#
#   bench/player_cpu.sh BUILD_DIR
#
# The stream is H.264, 1920x1080 at 30 fps, in 1 s segments encoded once into BUILD_DIR and
# served on loopback by bench/hls_live_server.py as a live, sliding playlist, so no live encoder
# competes for the processors. Every program gets a server of its own, started just before it, so
# each sees the same part of the stream. Each program runs alone on the display (one after the
# other) and its CPU time (user + system, from /proc/<pid>/stat, its children's included) is read
# over a fixed window after a warm-up. VARNO_BENCH_ROUNDS, VARNO_BENCH_WARMUP and
# VARNO_BENCH_SECONDS change the defaults (3 rounds, 6 s, 15 s); VARNO_BENCH_FIRST_ROUNDS the
# number of Home Assistant starts (5). Output:
#   cpu player_varno <s/s>               Varno, one player camera in the single view, default
#                                        width (libmpv plays inside Varno: no children expected)
#   cpu player_varno_children <s/s>      of which child processes
#   cpu player_mpv <s/s>                 mpv showing that playlist in a 400x225 window
#   ratio player_vs_mpv <x>              the median round's Varno / mpv; goal <= 1.0
#   ms player_first_picture <x>          median time from the popup showing to the first picture
#                                        of the player camera, through Varno's local relay
#   ms player_first_picture_direct <x>   the same with the relay bypassed (VARNO_BENCH_PLAYER_DIRECT,
#                                        a switch only this benchmark uses), in the same run
#   ms homeassistant_first_picture <x>   median time from the popup showing to the first picture
#                                        of a Home Assistant camera (the fake server of the tests,
#                                        bench/fake_home_assistant); goal <= 300
set -euo pipefail

build=${1:?usage: bench/player_cpu.sh BUILD_DIR}
warmup=${VARNO_BENCH_WARMUP:-6}
window=${VARNO_BENCH_SECONDS:-15}
rounds=${VARNO_BENCH_ROUNDS:-3}
first_rounds=${VARNO_BENCH_FIRST_ROUNDS:-5}
varno="$build/src/varno"
fake_home_assistant="$build/bench/varno-fake-home-assistant"
[ -n "${DISPLAY:-}" ] || { echo "player_cpu: no X display; run it through scripts/test-session" >&2; exit 1; }
[ -x "$fake_home_assistant" ] || { echo "player_cpu: $fake_home_assistant is missing" >&2; exit 1; }

# Every run starts three segments into the stream and lasts a warm-up and a window, with time to
# spare for starting up; the Home Assistant starts share one server.
clip_seconds=$((warmup + window + 30))
[ "$clip_seconds" -ge 60 ] || clip_seconds=60
hls="$build/hls_1080p30_${clip_seconds}s"

source "$(dirname "$0")/cpu_measure.sh"
encode_hls "$hls" 1920x1080 30 "$clip_seconds"

trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
pids+=($!)
# The servers end when their standard input closes: a FIFO that this script holds open.
mkfifo "$scratch/hold"
exec 3<>"$scratch/hold"

# start_varno NAME ID KIND URL [ENTITY]: Varno with that one camera, its popup open; its process
# into $varno_pid, picture counts to NAME.tsv.
start_varno() {
    local config
    config=$(settings_folder "$1" single "[$(camera_id=$2 camera_json "$3" "$4" "${5:-}")]")
    touch "$scratch/$1.tsv"
    XDG_CONFIG_HOME="$config" VARNO_STATS_FILE="$scratch/$1.tsv" "$varno" --open \
        >"$scratch/$1.log" 2>&1 &
    varno_pid=$!
    pids+=("$varno_pid")
}

# screenshot FILE: the popup as shown; prints the spread of its colours (about 0 when it is all
# one colour, e.g. black).
screenshot() {
    local window
    window=$(xdotool search --onlyvisible --name '^Varno$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && import -window "$window" "$1" 2>/dev/null &&
        convert "$1" -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null ||
        echo "none"
}

# Varno and mpv take turns, so a burst of load on the shared machine does not fall on one side
# only; each round gives one ratio and the median round counts.
echo "# one player camera, live HLS 1920x1080 30 fps H.264 in 1 s segments; ${rounds} rounds of ${warmup} s warm-up, ${window} s measured"
player_id=$(new_id)
alls=() childs=() mpvs=() ratios=()
for round in $(seq "$rounds"); do
    start_hls "hls_varno$round" "$hls"
    start_varno "player$round" "$player_id" player "$stream"
    read -r all own child <<<"$(cpu_per_second "$varno_pid")"
    popup_shown || echo "player_cpu: Varno's popup did not show (round $round)" >&2
    if [ "$round" -eq 1 ]; then
        mkdir -p "$build/results"
        spread=$(screenshot "$build/results/player_popup.png")
        echo "# the popup at the end of round 1: $build/results/player_popup.png, spread of its greys $spread"
    fi
    stop "$varno_pid"
    stop "$hls_pid"
    alls+=("$all") childs+=("$child")
    echo "# round $round: Varno $all s/s (children $child)"

    start_hls "hls_mpv$round" "$hls"
    mpv --no-config --no-audio --hwdec=no --vo=x11 --profile=low-latency --geometry=400x225 \
        "$stream" >"$scratch/mpv$round.log" 2>&1 &
    mpv_pid=$!
    pids+=("$mpv_pid")
    read -r mpv _ <<<"$(cpu_per_second "$mpv_pid")"
    mpvs+=("$mpv")
    stop "$mpv_pid"
    stop "$hls_pid"
    echo "# round $round: mpv $mpv s/s"
    ratios+=("$(ratio_of "$all" "$mpv")")
done
# The first picture of the player camera through the relay and without it, taking turns.
echo "# one player camera, first picture with and without the relay; ${first_rounds} starts each"
relayed=() direct=()
for round in $(seq "$first_rounds"); do
    for way in relayed direct; do
        start_hls "hls_first_$way$round" "$hls"
        if [ "$way" = direct ]; then
            VARNO_BENCH_PLAYER_DIRECT=1 start_varno "first_$way$round" "$player_id" player "$stream"
        else
            start_varno "first_$way$round" "$player_id" player "$stream"
        fi
        sleep 4
        stop "$varno_pid"
        stop "$hls_pid"
        ms=$(first_picture "$scratch/first_$way$round.tsv")
        if [ "$way" = direct ]; then direct+=("$ms"); else relayed+=("$ms"); fi
        echo "# start $round, $way: first picture after $ms ms"
    done
done

echo "cpu player_varno $(median "${alls[@]}")"
echo "cpu player_varno_children $(median "${childs[@]}")"
echo "cpu player_mpv $(median "${mpvs[@]}")"

# A Home Assistant camera: the fake server hands out the live stream above for "camera/stream",
# and its token waits in the session's keyring, where Varno looks for it.
echo "# one Home Assistant camera, fake server on loopback; ${first_rounds} starts"
start_hls hls_homeassistant "$hls"
start_home_assistant "$stream"
firsts=()
for round in $(seq "$first_rounds"); do
    start_varno "homeassistant$round" "$yard_id" homeassistant "$base" camera.yard
    sleep 4
    popup_shown || echo "player_cpu: Varno's popup did not show (Home Assistant, start $round)" >&2
    stop "$varno_pid"
    firsts+=("$(first_picture "$scratch/homeassistant$round.tsv")")
    echo "# start $round: first picture after ${firsts[-1]} ms"
done

echo "# Varno's CPU / mpv's CPU for the same 1080p HLS stream (goal <= 1.0)"
echo "ratio player_vs_mpv $(median "${ratios[@]}")"
echo "# milliseconds from the popup showing to the player camera's first picture, through the relay and without it"
echo "ms player_first_picture $(median "${relayed[@]}")"
echo "ms player_first_picture_direct $(median "${direct[@]}")"
echo "# milliseconds from the popup showing to a Home Assistant camera's first picture (goal <= 300)"
echo "ms homeassistant_first_picture $(median "${firsts[@]}")"
