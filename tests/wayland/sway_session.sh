#!/usr/bin/env bash
# Runs a command inside a private headless Wayland session: sway with the headless backend and the
# pixman renderer (no GPU, no input devices), swaybar as the StatusNotifierItem tray, XWayland, and
# a private D-Bus session bus. The command finds WAYLAND_DISPLAY, SWAYSOCK and
# VARNO_XWAYLAND_DISPLAY (the X display of sway's XWayland) in its environment; DISPLAY is unset.
# Exits with the command's exit code, or 77 (ctest's "skipped") when sway is not installed.
#
# sway refuses to run as root, and CI runs as root: then the session (and so the command) runs as
# the unprivileged user varno-wayland-test, created when missing, which is let through the folders
# above the command and this script. Whatever the command reads or runs must be readable by it.
set -euo pipefail

test_user=varno-wayland-test

if [ -z "${VARNO_SWAY_SCRATCH:-}" ]; then
    if ! command -v sway >/dev/null || ! command -v swaybar >/dev/null; then
        echo "sway_session: sway is not installed (scripts/common.sh lists it)" >&2
        exit 77
    fi
    if [ "$(id -u)" -eq 0 ]; then
        id "$test_user" >/dev/null 2>&1 ||
            useradd --system --user-group --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin "$test_user"
        # Only what the session and its command need crosses over; root's environment stays.
        kept=(PATH="$PATH" LANG="${LANG:-C.UTF-8}")
        for name in LANGUAGE ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QT_LOGGING_RULES \
            VARNO_BENCH_ROUNDS VARNO_BENCH_WARMUP VARNO_BENCH_SECONDS; do
            [ -z "${!name:-}" ] || kept+=("$name=${!name}")
        done
        as_test_user=(setpriv --reuid="$test_user" --regid="$test_user" --init-groups --reset-env)
        # A checkout under a private folder (/root) is out of the test user's reach: it may pass
        # through the folders above the sources and the build (search only, no listing), by an ACL
        # entry of its own where the file system takes one.
        for path in "$(readlink -f "$0")" "$(readlink -f "$(command -v "$1")")"; do
            folder=""
            IFS=/ read -r -a parts <<<"${path#/}"
            for part in "${parts[@]:0:${#parts[@]}-1}"; do
                folder+="/$part"
                "${as_test_user[@]}" test -x "$folder" ||
                    setfacl -m "u:$test_user:x" "$folder" 2>/dev/null || chmod o+x "$folder"
            done
        done
        if ! "${as_test_user[@]}" test -x "$0" -a -r "$(command -v "$1")"; then
            echo "sway_session: $test_user cannot reach $0 or $1; they must be readable by other" \
                "users" >&2
            exit 1
        fi
        exec "${as_test_user[@]}" env "${kept[@]}" "$0" "$@"
    fi

    # Private HOME and XDG folders, set before the bus starts, as it passes them to the services
    # it starts (gnome-keyring).
    scratch=$(mktemp -d /tmp/varno-wayland.XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/sway" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" \
        "$XDG_RUNTIME_DIR" "$TMPDIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    set +e
    VARNO_SWAY_SCRATCH="$scratch" dbus-run-session -- "$0" "$@"
    status=$?
    set -e
    exit $status
fi

# Inside the private bus: an unlocked login keyring serves the Secret Service, as in
# scripts/test-session.
scratch=$VARNO_SWAY_SCRATCH
unset VARNO_SWAY_SCRATCH
eval "$(printf 'varno-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

# A bar at the top with nothing but the tray; sway's own defaults otherwise (no key bindings). The
# first exec tells us the addresses sway gives its clients.
cat >"$XDG_CONFIG_HOME/sway/config" <<'CONFIG'
output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland enable
bar {
    position top
    tray_output *
}
exec echo "WAYLAND_DISPLAY=$WAYLAND_DISPLAY SWAYSOCK=$SWAYSOCK VARNO_XWAYLAND_DISPLAY=$DISPLAY" >"$XDG_RUNTIME_DIR/sway.env"
CONFIG

WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway --config "$XDG_CONFIG_HOME/sway/config" >"$scratch/sway.log" 2>&1 &
sway_pid=$!
trap 'kill $sway_pid 2>/dev/null; wait $sway_pid 2>/dev/null' EXIT

watcher_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
        grep -q 'boolean true'
}
for _ in $(seq 200); do
    [ -s "$XDG_RUNTIME_DIR/sway.env" ] && watcher_up && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.05
done
if ! [ -s "$XDG_RUNTIME_DIR/sway.env" ] || ! watcher_up; then
    echo "sway_session: sway or swaybar did not come up; its log:" >&2
    cat "$scratch/sway.log" >&2
    exit 1
fi
read -r -a addresses <"$XDG_RUNTIME_DIR/sway.env"
export "${addresses[@]}"

# A keyboard for the session's life, as a desktop has one: headless sway has none, and a window
# that gets the focus then loses it for good as soon as a keyboard comes (wtype's, for one key).
wtype -s 2000000000 &
keyboard_pid=$!
trap 'kill $keyboard_pid $sway_pid 2>/dev/null; wait $sway_pid 2>/dev/null' EXIT

set +e
"$@"
status=$?
set -e
exit $status
