# Sourced by the benchmarks that run whole programs on the X display (popup_cpu.sh, ffmpeg_cpu.sh,
# player_cpu.sh, memory.sh, hls_growth.sh): a scratch folder and the processes to end with it, CPU
# time and resident size read from /proc, Varno settings folders, and live HLS streams. Expects
# $warmup and $window (seconds) to be set.

# Figures are written the C way ("0.5"), whatever the session's locale (the test session's is
# German): awk formats numbers by LC_NUMERIC. The programs measured keep the session's locale.
awk() { LC_ALL=C command awk "$@"; }

ticks_per_second=$(getconf CLK_TCK)

scratch=$(mktemp -d /tmp/varno-bench.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# ticks PID: "<own> <children>": user + system time so far, in clock ticks, of the process and of
# its children: those it has reaped (which its own stat adds up) and those still running, read
# directly, since their time reaches the parent only once they are reaped.
ticks() {
    local stat child own children
    stat=$(<"/proc/$1/stat")
    stat=${stat##*) } # the command name may hold spaces and parentheses
    read -r -a fields <<<"$stat"
    own=$((fields[11] + fields[12]))
    children=$((fields[13] + fields[14]))
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
        { stat=$(<"/proc/$child/stat"); } 2>/dev/null || continue
        stat=${stat##*) }
        read -r -a fields <<<"$stat"
        children=$((children + fields[11] + fields[12] + fields[13] + fields[14]))
    done
    echo "$own $children"
}

# main_thread PID: "<nanoseconds> <wake-ups>" of the process's main thread (a Qt program's GUI
# thread) so far: its time on a processor, and how often it went to sleep and was woken. The
# count hardly depends on how busy the machine is, so a timer, a repaint or a hand-off that keeps
# running shows in it even when the times are noisy.
main_thread() {
    local run
    read -r run _ <"/proc/$1/task/$1/schedstat"
    echo "$run $(awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status")"
}

# cpu_per_second PID [--main-thread]: "<all> <own> <children>" in CPU seconds per wall-clock
# second over the window, after the warm-up; with --main-thread followed by "<main thread's CPU
# s/s> <its wake-ups a second>" (main_thread).
cpu_per_second() {
    local pid=$1 own0 children0 own1 children1 t0 t1 main0=(0 0) main1=(0 0)
    sleep "$warmup"
    [ "${2:-}" != --main-thread ] || read -r -a main0 < <(main_thread "$pid")
    read -r own0 children0 < <(ticks "$pid"); t0=$(date +%s.%N)
    sleep "$window"
    read -r own1 children1 < <(ticks "$pid"); t1=$(date +%s.%N)
    [ "${2:-}" != --main-thread ] || read -r -a main1 < <(main_thread "$pid")
    awk -v own="$((own1 - own0))" -v children="$((children1 - children0))" \
        -v hz="$ticks_per_second" -v t0="$t0" -v t1="$t1" -v main="${2:-}" \
        -v main_ns="$((main1[0] - main0[0]))" -v main_wakeups="$((main1[1] - main0[1]))" \
        'BEGIN {
            s = hz * (t1 - t0)
            printf "%.3f %.3f %.3f", (own + children) / s, own / s, children / s
            if (main == "--main-thread")
                printf " %.3f %.1f", main_ns / 1e9 / (t1 - t0), main_wakeups / (t1 - t0)
            printf "\n"
        }'
}

# stop PID: asks a program to end and waits for it.
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# median NUMBERS...: the middle value (the lower middle one for an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# ratio_of A B, to two decimals.
ratio_of() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'
}

new_id() {
    tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid
}

# camera_json KIND URL [ENTITY]: one camera of the settings' "sources" list, in the grid, named
# $camera_name ("Camera" when unset), with the id $camera_id or a new one, and the grid address
# $camera_grid_url when set.
camera_json() {
    local extra=""
    [ -z "${3:-}" ] || extra=$(printf ',"entity":"%s"' "$3")
    [ -z "${camera_grid_url:-}" ] || extra+=$(printf ',"gridURL":"%s"' "$camera_grid_url")
    printf '{"id":"%s","name":"%s","kind":"%s","url":"%s","deviceID":"","mirror":false,"interval":2,"inGrid":true%s}' \
        "${camera_id:-$(new_id)}" "${camera_name:-Camera}" "$1" "$2" "$extra"
}

# settings_folder NAME MODE SOURCES: a settings folder (for XDG_CONFIG_HOME) with that JSON
# camera list and view mode.
settings_folder() {
    local folder="$scratch/$1"
    mkdir -p "$folder/Varno"
    printf '[General]\nsources="@ByteArray(%s)"\nviewMode=%s\n' "${3//\"/\\\"}" "$2" \
        >"$folder/Varno/Varno.conf"
    echo "$folder"
}

# first_picture FILE: milliseconds from the popup showing to the camera's first picture (-1
# without one), from Varno's VARNO_STATS_FILE.
first_picture() {
    awk -F'\t' '{ ms = $4 } END { print (ms == "" ? -1 : ms) }' "$1"
}

# wait_for_line FILE: waits up to 10 s for a server's first line.
wait_for_line() {
    for _ in $(seq 200); do
        [ -s "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

# popup_shown: whether a window titled "Varno" shows (on sway: is in sway's tree).
popup_shown() {
    if [ -n "${SWAYSOCK:-}" ]; then
        [[ "$(swaymsg -r -t get_tree 2>/dev/null)" == *'"name": "Varno"'* ]]
    else
        [ -n "$(xdotool search --onlyvisible --name '^Varno$' 2>/dev/null)" ]
    fi
}

# start_tray_and_camera: trayer as the tray, and the camera as start_camera starts it.
start_tray_and_camera() {
    trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
    pids+=($!)
    start_camera
}

# start_camera: varno-testcam ($testcam) on a free port; the camera's stream address into
# $stream. Ends the script when the camera does not start.
start_camera() {
    "$testcam" --port 0 >"$scratch/camera.out" 2>"$scratch/camera.err" &
    pids+=($!)
    stream=""
    wait_for_line "$scratch/camera.out" && read -r _ stream _ <"$scratch/camera.out" || true
    [ -n "$stream" ] || { echo "$(basename "$0"): varno-testcam did not start" >&2; exit 1; }
}

# encode_hls FOLDER SIZE RATE SECONDS: an H.264 VOD playlist (FOLDER/vod.m3u8) of the moving test
# pattern in 1 s segments, each starting with a key picture as a camera's HLS stream has them;
# encoded once and kept for later runs.
encode_hls() {
    local folder=$1 size=$2 rate=$3 seconds=$4
    [ -s "$folder/vod.m3u8" ] && return 0
    echo "# encoding $folder once (H.264, ${seconds} s in 1 s segments)"
    rm -rf "$folder" "$folder.partial"
    mkdir -p "$folder.partial"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate" \
        -t "$seconds" -c:v libx264 -preset veryfast -g "$rate" -keyint_min "$rate" -sc_threshold 0 \
        -pix_fmt yuv420p -f hls -hls_time 1 -hls_playlist_type vod \
        -hls_segment_filename "$folder.partial/segment%03d.ts" "$folder.partial/vod.m3u8"
    mv "$folder.partial" "$folder"
}

# start_hls NAME FOLDER: a fresh live stream of FOLDER's playlist from bench/hls_live_server.py,
# which ends when file descriptor 3 (a FIFO the caller holds open) closes; its address into
# $stream, its process into $hls_pid.
start_hls() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/hls_live_server.py" --playlist "$2/vod.m3u8" \
        <&3 >"$scratch/$1.out" 2>"$scratch/$1.err" &
    hls_pid=$!
    pids+=("$hls_pid")
    stream=""
    wait_for_line "$scratch/$1.out" && read -r _ stream _ <"$scratch/$1.out" || true
    [ -n "$stream" ] || { echo "$(basename "$0"): the HLS server did not start" >&2; cat "$scratch/$1.err" >&2; exit 1; }
}

# encode_clip FILE SIZE RATE SECONDS: an H.264 file of the moving test pattern with a key picture
# every second, as cameras send them, so a client that joins sees one soon; encoded once and kept
# for later runs.
encode_clip() {
    local file=$1 size=$2 rate=$3 seconds=$4
    [ -s "$file" ] && return 0
    echo "# encoding $file once (H.264, ${seconds} s)"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate" \
        -t "$seconds" -c:v libx264 -preset veryfast -g "$rate" -keyint_min "$rate" -sc_threshold 0 \
        -pix_fmt yuv420p "$file.partial.mp4"
    mv "$file.partial.mp4" "$file"
}

# start_rtsp NAME CLIP [--shared]: tests/support/rtsp_server.py serving CLIP, a fresh stream for
# each client or, with --shared, one stream all clients join; it ends when file descriptor 3 (a
# FIFO the caller holds open) closes. Its address into $stream.
start_rtsp() {
    /usr/bin/python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/rtsp_server.py" \
        ${3:-} --media "$2" <&3 >"$scratch/$1.out" 2>"$scratch/$1.err" &
    pids+=($!)
    stream=""
    wait_for_line "$scratch/$1.out" && read -r _ stream _ <"$scratch/$1.out" || true
    [ -n "$stream" ] || { echo "$(basename "$0"): the RTSP server did not start" >&2; cat "$scratch/$1.err" >&2; exit 1; }
}

# rss PID: the resident size in MB, to one decimal.
rss() {
    awk '/^VmRSS:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"
}

# start_home_assistant STREAM: the fake Home Assistant server of the tests ($fake_home_assistant),
# handing out STREAM for camera.yard, and that camera's token in the session's keyring, where
# Varno looks for it: the server's address into $base, the camera's id into $yard_id.
start_home_assistant() {
    "$fake_home_assistant" --entity camera.yard --stream-url "$1" <&3 \
        >"$scratch/homeassistant.out" 2>"$scratch/homeassistant.err" &
    pids+=($!)
    base="" token=""
    wait_for_line "$scratch/homeassistant.out" && read -r _ base token <"$scratch/homeassistant.out" || true
    [ -n "$token" ] || { echo "$(basename "$0"): the fake Home Assistant did not start" >&2; cat "$scratch/homeassistant.err" >&2; exit 1; }
    yard_id=$(new_id)
    printf '%s' "$token" | secret-tool store --label "Varno camera token" service org.varno.Varno \
        account "$yard_id"
}
