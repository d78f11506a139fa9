#!/usr/bin/env bash
# How old the picture on screen is: a live camera of the benchmark's own (bench/latency/
# stamp_source.cpp, 640x360 at 30 pictures a second) stamps the moment each picture is made into
# it as a row of black and white blocks, and a reader (bench/latency/stamp_reader.cpp) reads the
# stamp back from the X display about 200 times a second: the picture's age is the moment of the
# read less the stamp. Varno's single view and, in the same run, mpv (its low-latency profile) and
# ffplay (-fflags nobuffer -flags low_delay -framedrop) show the camera one after the other, each
# read for a window after it has settled. Needs an X display and a private session with a
# keyring: scripts/bench runs it through scripts/test-session.
#
#   bench/latency.sh BUILD_DIR
#
# The kinds: the camera's own MJPEG over HTTP; H.264 over RTSP (x264 tuned for zero latency, a
# key picture every second, bench/latency/stamp_streams.py); live HLS in 1 s segments (ffmpeg's
# libx264, the same script); and a Home Assistant camera on the fake server
# (bench/fake_home_assistant): its MJPEG proxy first (pictures of its own, which carry no stamp),
# then the live stream it hands out, which is that HLS stream, or WebRTC from the camera's raw
# pictures where the fake server offers it (--webrtc-source). The players play what Varno plays:
# the camera's MJPEG, the RTSP address, and for HLS and Home Assistant the HLS playlist (a player
# has nothing else of Home Assistant's). mpv plays MJPEG and RTSP also with --untimed (each
# picture shown as soon as it is decoded), which counts for MJPEG: that stream carries no times,
# and mpv (as ffplay) takes it for 25 pictures a second otherwise and falls further behind every
# second, so ffplay is shown for MJPEG but not counted. Every player gets a 400x225 window, Varno its default popup.
#
# With VARNO_BENCH_BEFORE=<another build folder> (an earlier Varno), that Varno is measured in
# the same run, and its figures follow as "# before: ..." lines. VARNO_BENCH_SECONDS (15),
# VARNO_BENCH_SETTLE (3 s from the first stamp on screen to the window), VARNO_BENCH_ROUNDS
# (1; more take turns, the median round counts), VARNO_BENCH_STARTS (3 starts of each program,
# the window shared between them, for HLS and Home Assistant) and VARNO_BENCH_LATENCY_KINDS (the kinds, e.g.
# "rtsp hls"; Home Assistant's players are those of HLS, so it needs hls too) change the
# defaults. Output, per kind (mjpeg,
# rtsp, hls, homeassistant):
#   # <kind> <program>: median <ms>, min, 10th and 90th percentile, reads that decoded, pictures/s
#   ms latency_<kind>                 Varno's median age of the picture on screen
#   ratio latency_<kind>_vs_best      that / the best (lowest) median of the players counted
# Goals: ratio latency_mjpeg_vs_best <= 1.0, ratio latency_rtsp_vs_best <= 1.0,
# ms latency_hls <= 1.5 x segment length + 500 (2000), ms latency_homeassistant <= 600.
set -euo pipefail

build=${1:?usage: bench/latency.sh BUILD_DIR}
window=${VARNO_BENCH_SECONDS:-15}
settle=${VARNO_BENCH_SETTLE:-3}
rounds=${VARNO_BENCH_ROUNDS:-1}
warmup=0 # cpu_measure.sh wants it; nothing here measures CPU
varno="$build/src/varno"
tools="$build/bench"
fake_home_assistant="$tools/varno-fake-home-assistant"
before=${VARNO_BENCH_BEFORE:-}
[ -z "$before" ] || [ -x "$before/src/varno" ] || { echo "latency: no Varno in $before" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "latency: no X display; run it through scripts/test-session" >&2; exit 1; }
for program in "$tools/varno-stamp-source" "$tools/varno-stamp-reader" "$fake_home_assistant"; do
    [ -x "$program" ] || { echo "latency: $program is missing" >&2; exit 1; }
done

source "$(dirname "$0")/cpu_measure.sh"

trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
pids+=($!)
# The servers end when their standard input closes: a FIFO that this script holds open.
mkfifo "$scratch/hold"
exec 3<>"$scratch/hold"

"$tools/varno-stamp-source" <&3 >"$scratch/source.out" 2>"$scratch/source.err" &
pids+=($!)
wait_for_line "$scratch/source.out" && read -r _ mjpeg raw <"$scratch/source.out" ||
    { echo "latency: the stamp source did not start" >&2; cat "$scratch/source.err" >&2; exit 1; }

/usr/bin/python3 "$(dirname "$0")/latency/stamp_streams.py" --raw "$raw" <&3 \
    >"$scratch/streams.out" 2>"$scratch/streams.err" &
pids+=($!)
for _ in $(seq 600); do
    grep -qx ready "$scratch/streams.out" 2>/dev/null && break
    sleep 0.05
done
grep -qx ready "$scratch/streams.out" ||
    { echo "latency: the RTSP and HLS servers did not start" >&2; cat "$scratch/streams.err" >&2; exit 1; }
rtsp=$(awk '$1 == "rtsp" { print $2 }' "$scratch/streams.out")
hls=$(awk '$1 == "hls" { print $2 }' "$scratch/streams.out")

# The camera's raw pictures as a GStreamer source, for a WebRTC sender of the fake server.
webrtc_source="souphttpsrc location=$raw is-live=true do-timestamp=true ! rawvideoparse width=640 height=360 format=i420 framerate=30/1"
home_assistant_options=(--entity camera.yard --stream-url "$hls")
if "$fake_home_assistant" --help 2>/dev/null | grep -q -- --webrtc-source; then
    home_assistant_options+=(--webrtc-source "$webrtc_source")
    echo "# the fake Home Assistant offers WebRTC from: $webrtc_source"
else
    echo "# the fake Home Assistant offers no WebRTC: its camera plays its HLS stream"
fi
"$fake_home_assistant" "${home_assistant_options[@]}" <&3 \
    >"$scratch/homeassistant.out" 2>"$scratch/homeassistant.err" &
pids+=($!)
wait_for_line "$scratch/homeassistant.out" && read -r _ base token <"$scratch/homeassistant.out" ||
    { echo "latency: the fake Home Assistant did not start" >&2; cat "$scratch/homeassistant.err" >&2; exit 1; }
yard_id=$(new_id)
printf '%s' "$token" | secret-tool store --label "Varno camera token" service org.varno.Varno \
    account "$yard_id"

# window_of PID NAME: the id of the largest visible window titled NAME (a pattern; Varno's tray
# icon has the popup's title), waiting up to 15 s.
window_of() {
    local id ids largest area best=0 width height
    for _ in $(seq 150); do
        ids=$(xdotool search --onlyvisible --name "$2" 2>/dev/null || true)
        largest=""
        for id in $ids; do
            eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')" || continue
            width=${WIDTH:-0} height=${HEIGHT:-0}
            area=$((width * height))
            if [ "$area" -gt 10000 ] && { [ -z "$largest" ] || [ "$area" -gt "$best" ]; }; then
                largest=$id best=$area
            fi
        done
        [ -n "$largest" ] && { echo "$largest"; return 0; }
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# read_screen NAME PID TITLE: reads the stamps of that program's window into $reading ("none"
# without any), ends the program and logs the figures.
read_screen() {
    local id=""
    reading=none
    if id=$(window_of "$2" "$3"); then
        reading=$("$tools/varno-stamp-reader" --window "$id" --seconds "$window" --settle "$settle" \
            --wait 25 2>>"$scratch/reader.err" || true)
        reading=${reading#latency }
    fi
    if [[ "$reading" == none* ]]; then
        # What showed instead, for a look afterwards.
        mkdir -p "$build/results"
        [ -z "$id" ] || import -window "$id" "$build/results/latency_$1.png" 2>/dev/null || true
        echo "latency: no stamp on the screen of $1 (window ${id:-not found}); its log ends:" >&2
        tail -n 3 "$scratch/$1.log" >&2 || true
    fi
    stop "$2"
    local median least p10 p90 samples reads rate
    read -r median least p10 p90 samples reads rate <<<"$reading"
    if [ "$median" = none ] || [ -z "$median" ]; then
        echo "# $1: no stamp read from the screen"
        reading=none
    else
        echo "# $1: median $median ms, min $least, p10 $p10, p90 $p90, $samples of $reads reads decoded, $rate pictures/s"
        reading=$median
    fi
}

# varno_latency NAME PROGRAM KIND URL [ENTITY] [ID]: Varno's single view with that one camera.
varno_latency() {
    local config pid
    config=$(settings_folder "$1" single "[$(camera_id=${6:-} camera_json "$3" "$4" "${5:-}")]")
    XDG_CONFIG_HOME="$config" "$2" --open >"$scratch/$1.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    read_screen "$1" "$pid" '^Varno$'
}

# mpv_latency NAME URL [OPTIONS...]
mpv_latency() {
    local name=$1 url=$2 pid
    shift 2
    mpv --no-config --no-audio --hwdec=no --vo=x11 --profile=low-latency --rtsp-transport=tcp \
        --geometry=400x225 --title="latency-$name" "$@" "$url" >"$scratch/$name.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    read_screen "$name" "$pid" "^latency-$name\$"
}

# ffplay_latency NAME URL
ffplay_latency() {
    local transport=()
    [[ "$2" != rtsp:* ]] || transport=(-rtsp_transport tcp)
    ffplay -hide_banner -loglevel error -nostats -an -fflags nobuffer -flags low_delay -framedrop \
        "${transport[@]}" -x 400 -y 225 -window_title "latency-$1" "$2" \
        </dev/null >"$scratch/$1.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    read_screen "$1" "$pid" "^latency-$1\$"
}

read -r -a kinds <<<"${VARNO_BENCH_LATENCY_KINDS:-mjpeg rtsp hls homeassistant}"
declare -A url=([mjpeg]=$mjpeg [rtsp]=$rtsp [hls]=$hls [homeassistant]=$hls)
declare -A varno_kind=([mjpeg]=mjpeg [rtsp]=ffmpeg [hls]=player [homeassistant]=homeassistant)
# The players counted for each kind; Home Assistant's are those of its HLS stream. Shown but not
# counted: ffplay on MJPEG (see above), and mpv --untimed on RTSP, whose timed playback is what
# its low-latency profile does with a stream that carries times; untimed, it shows all 30
# pictures a second as soon as they are decoded, where Varno shows 15, so that its picture is on
# average half a camera picture period younger on any equal road (its ratio is printed too).
declare -A rivals=([mjpeg]="mpv mpv_untimed" [rtsp]="mpv ffplay" [hls]="mpv ffplay")
declare -A shown=([mjpeg]="ffplay" [rtsp]="mpv_untimed")
declare -A results=()

# A played stream's age depends on where in its newest segment the start falls (up to a segment
# more), so the played kinds are started several times, in shorter windows, and the median of the
# starts counts.
starts=${VARNO_BENCH_STARTS:-3}
played_window=$(( window / starts > 5 ? window / starts : 5 ))
echo "# the stamp source: $mjpeg, RTSP $rtsp, HLS $hls (1 s segments); ${rounds} round(s) of ${window} s after ${settle} s settling, HLS and Home Assistant in ${starts} starts of ${played_window} s"

# measure KIND PROGRAM ROUND: one reading of that program (varno, before or a player) into
# $results.
measure() {
    local kind=$1 program=$2 name="$1.$2.$3" build_varno
    case $program in
        varno | before)
            build_varno=$varno
            [ "$program" = varno ] || build_varno="$before/src/varno"
            if [ "$kind" = homeassistant ]; then
                varno_latency "$name" "$build_varno" homeassistant "$base" camera.yard "$yard_id"
            else
                varno_latency "$name" "$build_varno" "${varno_kind[$kind]}" "${url[$kind]}"
            fi ;;
        mpv) mpv_latency "$name" "${url[$kind]}" ;;
        mpv_untimed) mpv_latency "$name" "${url[$kind]}" --untimed ;;
        ffplay) ffplay_latency "$name" "${url[$kind]}" ;;
    esac
    results[$kind.$program]+=" $reading"
}

for round in $(seq "$rounds"); do
    for kind in "${kinds[@]}"; do
        programs=(varno)
        [ -z "$before" ] || programs+=(before)
        programs+=(${rivals[$kind]:-} ${shown[$kind]:-})
        if [ "$kind" = hls ] || [ "$kind" = homeassistant ]; then
            for start in $(seq "$starts"); do
                for program in "${programs[@]}"; do
                    window=$played_window measure "$kind" "$program" "$round.$start"
                done
            done
        else
            for program in "${programs[@]}"; do
                measure "$kind" "$program" "$round"
            done
        fi
    done
done

# figure KEY: the median over the rounds (and starts) of that program's medians; "none" when one
# read none.
figure() {
    local values
    read -r -a values <<<"${results[$1]:-none}"
    [[ " ${values[*]} " != *" none "* ]] || { echo none; return; }
    median "${values[@]}"
}

# best KIND: "<median> <player>" of the player with the lowest figure.
best() {
    local player value kind=$1 choice=""
    [ "$kind" != homeassistant ] || kind=hls
    for player in ${rivals[$kind]}; do
        value=$(figure "$kind.$player")
        [ "$value" != none ] || continue
        if [ -z "$choice" ] || awk -v a="$value" -v b="${choice% *}" 'BEGIN { exit !(a < b) }'; then
            choice="$value $player"
        fi
    done
    echo "${choice:-none none}"
}

# ratio_or_none A B
ratio_or_none() {
    if [ "$1" = none ] || [ "$2" = none ]; then echo none; else ratio_of "$1" "$2"; fi
}

for kind in "${kinds[@]}"; do
    read -r best_ms best_player <<<"$(best "$kind")"
    echo "# $kind: the best player is $best_player at $best_ms ms"
    for player in ${shown[$kind]:-}; do
        echo "# $kind, not counted: ratio latency_${kind}_vs_$player $(ratio_or_none "$(figure "$kind.varno")" "$(figure "$kind.$player")")"
    done
    if [ -n "$before" ]; then
        echo "# before: ms latency_$kind $(figure "$kind.before")"
        echo "# before: ratio latency_${kind}_vs_best $(ratio_or_none "$(figure "$kind.before")" "$best_ms")"
    fi
done
echo "# milliseconds the picture on screen is old, Varno's single view (lower is better), and that over the best player's in the same run"
echo "# goals: mjpeg and rtsp ratio <= 1.0; hls <= 2000 ms (1 s segments); homeassistant <= 600 ms"
for kind in "${kinds[@]}"; do
    read -r best_ms _ <<<"$(best "$kind")"
    echo "ms latency_$kind $(figure "$kind.varno")"
    echo "ratio latency_${kind}_vs_best $(ratio_or_none "$(figure "$kind.varno")" "$best_ms")"
done
