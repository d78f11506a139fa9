#!/usr/bin/env bash
# What an ffmpeg camera costs in Varno's popup, ffmpeg child included, against mpv showing the
# same stream, and how long the popup waits for its first picture. Needs an X display and a
# private session: scripts/bench runs it through scripts/test-session.
#
#   bench/ffmpeg_cpu.sh BUILD_DIR
#
# With VARNO_BENCH_BEFORE=<another build folder> (an earlier Varno, e.g. main's), that Varno is
# measured in the same rounds, and its figures follow as "# before: ..." lines.
#
# The stream is H.264, 1920x1080 at 30 fps, served over RTSP on loopback by
# tests/support/rtsp_server.py from a file encoded once and kept in BUILD_DIR, so no live
# encoder competes for the processors. Each program runs alone on the display (one after the
# other) and its CPU time (user + system, from /proc/<pid>/stat, its children's included) is read
# over a fixed window after a warm-up. VARNO_BENCH_ROUNDS, VARNO_BENCH_WARMUP and
# VARNO_BENCH_SECONDS change the defaults (3 rounds, 6 s, 15 s). Output:
#   cpu ffmpeg_varno <s/s>           Varno and its ffmpeg child, one camera in the single view,
#                                    default width
#   cpu ffmpeg_varno_gui <s/s>       of which Varno itself
#   cpu ffmpeg_child <s/s>           of which ffmpeg
#   cpu ffmpeg_mpv <s/s>             mpv showing that stream in a 400x225 window
#   ratio ffmpeg_vs_mpv <x>          the median round's Varno with ffmpeg / mpv; goal <= 0.65
#   ms ffmpeg_first_picture <x>      median time from the popup showing to the camera's first
#                                    picture, the server starting its stream for each client
#   ms ffmpeg_first_picture_live <x> the same against a server already streaming (one stream
#                                    shared by its clients, a key picture every second), as a
#                                    camera does; goal <= 600
#   cpu ffmpeg_varno_gui_max <s/s>   the round where Varno itself cost most
# Each round also prints "# round N: varno_gui <s/s> ffmpeg <s/s> mpv <s/s> (GUI thread <s/s>,
# <n> wake-ups/s)": Varno's own process (all its threads, without its ffmpeg child), its ffmpeg,
# mpv, and of Varno's own time that of its GUI thread with how often that thread woke up, so that
# a start in which Varno itself costs several times what the other rounds show stands out
# instead of hiding in the median; the wake-ups are a count, which the other engineers' builds on
# the machine do not blur as they blur the times.
set -euo pipefail

build=${1:?usage: bench/ffmpeg_cpu.sh BUILD_DIR}
warmup=${VARNO_BENCH_WARMUP:-6}
window=${VARNO_BENCH_SECONDS:-15}
rounds=${VARNO_BENCH_ROUNDS:-3}
varno="$build/src/varno"
before=${VARNO_BENCH_BEFORE:-}
[ -z "$before" ] || [ -x "$before/src/varno" ] || { echo "ffmpeg_cpu: no Varno in $before" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "ffmpeg_cpu: no X display; run it through scripts/test-session" >&2; exit 1; }

# The server plays the file from its start for every client, so it lasts a warm-up and a window
# with time to spare for starting up.
clip_seconds=$((warmup + window + 15))
[ "$clip_seconds" -ge 40 ] || clip_seconds=40
clip="$build/rtsp_1080p30_${clip_seconds}s.mp4"
source "$(dirname "$0")/cpu_measure.sh"
encode_clip "$clip" 1920x1080 30 "$clip_seconds"

trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
pids+=($!)
# The server ends when its standard input closes: a FIFO that this script holds open.
mkfifo "$scratch/hold"
exec 3<>"$scratch/hold"
start_rtsp server "$clip"

# ffmpeg_filter PID: the video filter of the ffmpeg child of Varno PID, which shows the width the
# controller asked for.
ffmpeg_filter() {
    local child
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        tr '\0' '\n' <"/proc/$child/cmdline" 2>/dev/null | grep -A1 -x -- -vf | tail -n 1
    done
}

# run_varno NAME URL [PROGRAM]: "<all> <own> <children> <GUI thread> <GUI thread's wake-ups>"
# per second into $result (cpu_per_second --main-thread), the filter of its ffmpeg into $filter;
# picture counts go to NAME.tsv. Not run in a subshell, so the clean-up knows every process.
run_varno() {
    local config pid
    config=$(settings_folder "$1" single "[$(camera_json ffmpeg "$2")]")
    XDG_CONFIG_HOME="$config" VARNO_STATS_FILE="$scratch/$1.tsv" "${3:-$varno}" --open \
        >"$scratch/$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    result=$(cpu_per_second "$pid" --main-thread)
    filter=$(ffmpeg_filter "$pid")
    popup_shown || echo "ffmpeg_cpu: Varno's popup did not show ($1)" >&2
    stop "$pid"
}

# fps FILE: the camera's picture rate (0 without a line).
fps() {
    awk -F'\t' '{ rate = $2 > 0 ? ($1 - 1) / $2 : 0 } END { printf "%.1f\n", rate + 0 }' "$1"
}

# Varno and mpv take turns, so a burst of load on the shared machine does not fall on one side
# only; each round gives one ratio and the median round counts.
echo "# one ffmpeg camera, RTSP 1920x1080 30 fps H.264; ${rounds} rounds of ${warmup} s warm-up, ${window} s measured"
alls=() owns=() childs=() mpvs=() ratios=() firsts=()
before_alls=() before_ratios=() before_firsts=()
for round in $(seq "$rounds"); do
    touch "$scratch/varno$round.tsv"
    run_varno "varno$round" "$stream"
    read -r all own child gui gui_wakeups <<<"$result"
    alls+=("$all") owns+=("$own") childs+=("$child")
    firsts+=("$(first_picture "$scratch/varno$round.tsv")")
    echo "# round $round: Varno $all s/s (itself $own, ffmpeg $child), $(fps "$scratch/varno$round.tsv") pictures/s, first picture after ${firsts[-1]} ms"
    [ "$round" -gt 1 ] || echo "# ffmpeg's video filter: ${filter:-none found}"
    if [ -n "$before" ]; then
        touch "$scratch/before$round.tsv"
        run_varno "before$round" "$stream" "$before/src/varno"
        read -r before_all before_own before_child before_gui before_gui_wakeups <<<"$result"
        before_alls+=("$before_all")
        before_firsts+=("$(first_picture "$scratch/before$round.tsv")")
        echo "# round $round, before: Varno $before_all s/s (itself $before_own, ffmpeg $before_child), $(fps "$scratch/before$round.tsv") pictures/s, first picture after ${before_firsts[-1]} ms"
    fi

    mpv --no-config --no-audio --hwdec=no --vo=x11 --profile=low-latency --geometry=400x225 \
        "$stream" >"$scratch/mpv.log" 2>&1 &
    mpv_pid=$!
    pids+=("$mpv_pid")
    read -r mpv _ <<<"$(cpu_per_second "$mpv_pid")"
    mpvs+=("$mpv")
    stop "$mpv_pid"
    echo "# round $round: mpv $mpv s/s"
    echo "# round $round: varno_gui $own s/s ffmpeg $child s/s mpv $mpv s/s (GUI thread $gui s/s, $gui_wakeups wake-ups/s)"
    [ -z "$before" ] ||
        echo "# round $round, before: varno_gui $before_own s/s ffmpeg $before_child s/s mpv $mpv s/s (GUI thread $before_gui s/s, $before_gui_wakeups wake-ups/s)"
    ratios+=("$(ratio_of "$all" "$mpv")")
    [ -z "$before" ] || before_ratios+=("$(ratio_of "$before_all" "$mpv")")
done

# The first picture from a camera that already streams: a shared stream that a holder keeps
# playing, joined by Varno a few seconds in, so it waits for the next key picture as with a
# camera. first_live NAME PROGRAM: the milliseconds into $first.
main_stream=$stream
start_rtsp live "$clip" --shared
live=$stream stream=$main_stream
first_live() {
    local config pid holder
    ffmpeg -nostdin -hide_banner -loglevel error -rtsp_transport tcp -i "$live" -c copy -f null - \
        >/dev/null 2>&1 &
    holder=$!
    pids+=("$holder")
    sleep 2.5
    config=$(settings_folder "$1" single "[$(camera_json ffmpeg "$live")]")
    XDG_CONFIG_HOME="$config" VARNO_STATS_FILE="$scratch/$1.tsv" "$2" --open >"$scratch/$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    sleep 5
    stop "$pid"
    stop "$holder"
    first=$(first_picture "$scratch/$1.tsv")
}
lives=() before_lives=()
for round in $(seq "$rounds"); do
    first_live "live$round" "$varno"
    lives+=("$first")
    echo "# round $round: first picture of a live camera after $first ms"
    if [ -n "$before" ]; then
        first_live "beforelive$round" "$before/src/varno"
        before_lives+=("$first")
        echo "# round $round, before: first picture of a live camera after $first ms"
    fi
done
echo "cpu ffmpeg_varno $(median "${alls[@]}")"
echo "cpu ffmpeg_varno_gui $(median "${owns[@]}")"
echo "cpu ffmpeg_varno_gui_max $(printf '%s\n' "${owns[@]}" | sort -g | tail -n 1)"
echo "cpu ffmpeg_child $(median "${childs[@]}")"
echo "cpu ffmpeg_mpv $(median "${mpvs[@]}")"

if [ -n "$before" ]; then
    echo "# before: cpu ffmpeg_varno $(median "${before_alls[@]}")"
    echo "# before: ratio ffmpeg_vs_mpv $(median "${before_ratios[@]}")"
    echo "# before: ms ffmpeg_first_picture $(median "${before_firsts[@]}")"
    echo "# before: ms ffmpeg_first_picture_live $(median "${before_lives[@]}")"
fi
echo "# Varno's CPU with its ffmpeg child / mpv's CPU for the same 1080p RTSP stream (goal <= 0.65)"
echo "ratio ffmpeg_vs_mpv $(median "${ratios[@]}")"
echo "# milliseconds from the popup showing to the camera's first picture (lower is better)"
echo "ms ffmpeg_first_picture $(median "${firsts[@]}")"
echo "# the same for a camera that already streams, a key picture every second (goal <= 600)"
echo "ms ffmpeg_first_picture_live $(median "${lives[@]}")"
