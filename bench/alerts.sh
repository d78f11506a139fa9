#!/usr/bin/env bash
# How soon a doorbell reaches the desktop as a notification, and what listening for alerts keeps
# in memory while the popup is closed. Needs an X display and a private session (the keyring
# holds the cameras' tokens, the bus carries the notifications): scripts/bench runs it through
# scripts/test-session.
#
#   bench/alerts.sh BUILD_DIR
#
# The fake Home Assistant program serves ten doors, each a camera with its doorbell; Varno has one
# Home Assistant camera per door with an alert on its doorbell, and the notification server of the
# tests records each Notify. Each door is rung once (one camera alerts at most once in 30 s), a
# second apart, and the time from the event leaving the server to the Notify call is taken, the
# camera's picture fetched and decoded in between. The resident size is read after the same
# settling time from a Varno with three alerting cameras and from one with the same cameras
# without alerts. Output:
#   ms alert_to_notification <x>   median of the ten doors; goal <= 1000 (with the picture)
#   mb alerts_idle <x>             three cameras alerting, popup closed; goal <= alerts_base + 5
#   mb alerts_base <x>             the same cameras without alerts
set -euo pipefail

build=${1:?usage: bench/alerts.sh BUILD_DIR}
varno="$build/src/varno"
fake_home_assistant="$build/bench/varno-fake-home-assistant"
recorder="$build/bench/varno-notification-recorder"
doors=10
settle=${VARNO_BENCH_SETTLE_SECONDS:-15}
[ -n "${DISPLAY:-}" ] || { echo "alerts: no X display; run it through scripts/test-session" >&2; exit 1; }
warmup=0 window=0
source "$(dirname "$0")/cpu_measure.sh"

trayer --expand false --widthtype request --edge top >/dev/null 2>&1 &
pids+=($!)

# The servers end when their standard input closes: FIFOs this script holds open, the Home
# Assistant one also taking the rings.
mkfifo "$scratch/rings" "$scratch/hold"
exec 3<>"$scratch/rings" 4<>"$scratch/hold"
"$fake_home_assistant" --doorbells "$doors" <&3 >"$scratch/homeassistant.out" \
    2>"$scratch/homeassistant.err" &
pids+=($!)
base="" token=""
wait_for_line "$scratch/homeassistant.out" && read -r _ base token <"$scratch/homeassistant.out" || true
[ -n "$token" ] || { echo "alerts: the fake Home Assistant did not start" >&2; cat "$scratch/homeassistant.err" >&2; exit 1; }
"$recorder" <&4 >"$scratch/notifications.out" 2>"$scratch/recorder.err" &
pids+=($!)
wait_for_line "$scratch/notifications.out" || { echo "alerts: the notification recorder did not start" >&2; cat "$scratch/recorder.err" >&2; exit 1; }

# door_cameras COUNT ALERTS: the JSON of COUNT door cameras, alerting on their doorbells when
# ALERTS is "yes"; their tokens go into the keyring.
door_cameras() {
    local list="" id alerts
    for i in $(seq "$1"); do
        id=$(new_id)
        printf '%s' "$token" | secret-tool store --label "Varno camera token" service org.varno.Varno \
            account "$id"
        alerts=""
        [ "$2" = yes ] && alerts=$(printf ',"alerts":{"entities":["event.door_%s_doorbell"]}' "$i")
        list+="${list:+,}$(camera_id=$id camera_name="Door $i" camera_json homeassistant "$base" "camera.door_$i" | sed "s/}\$/$alerts}/")"
    done
    echo "[$list]"
}

# run_varno NAME SOURCES: Varno on its own settings folder, its process into $varno_pid.
run_varno() {
    XDG_CONFIG_HOME=$(settings_folder "$1" single "$2") "$varno" >"$scratch/$1.log" 2>&1 &
    varno_pid=$!
    pids+=("$varno_pid")
}

# Memory: the same three cameras, without and with alerts, popup closed.
run_varno base "$(door_cameras 3 no)"
sleep "$settle"
base_rss=$(rss "$varno_pid")
stop "$varno_pid"
run_varno alerting "$(door_cameras 3 yes)"
sleep "$settle"
alerts_rss=$(rss "$varno_pid")
stop "$varno_pid"
echo "# resident size after $settle s, popup closed: $base_rss MB without alerts, $alerts_rss MB with three cameras alerting"

# Latency: ten cameras, one ring each.
run_varno doors "$(door_cameras "$doors" yes)"
# Until every camera's subscription stands: the server shows it by a WebSocket that stays open;
# the first ring is retried below if it came too early.
sleep 5
latencies=()
for i in $(seq "$doors"); do
    before=$(grep -c '^notify' "$scratch/notifications.out" || true)
    echo "ring $i" >&3
    got=""
    for _ in $(seq 100); do
        got=$(awk -v name="Door $i" '$1 == "notify" && $3 " " $4 == name { print $2; exit }' "$scratch/notifications.out")
        [ -n "$got" ] && break
        sleep 0.05
    done
    rang=$(awk -v door="$i" '$1 == "rang" && $2 == door { t = $3 } END { print t }' "$scratch/homeassistant.out")
    if [ -z "$got" ] || [ -z "$rang" ]; then
        echo "alerts: door $i made no notification" >&2
        continue
    fi
    picture=$(awk -v name="Door $i" '$1 == "notify" && $3 " " $4 == name { print $5; exit }' "$scratch/notifications.out")
    latencies+=($((got - rang)))
    echo "# door $i: $((got - rang)) ms, picture $picture"
    sleep 1
done
stop "$varno_pid"
[ "${#latencies[@]}" -gt 0 ] || { echo "alerts: no notification came" >&2; cat "$scratch/doors.log" >&2; exit 1; }

echo "# milliseconds from the doorbell's event leaving the server to the notification, median of ${#latencies[@]} (goal <= 1000)"
echo "ms alert_to_notification $(median "${latencies[@]}")"
echo "# resident size with three cameras alerting, popup closed (goal <= alerts_base + 5)"
echo "mb alerts_idle $alerts_rss"
echo "mb alerts_base $base_rss"
