# Shared by scripts/run, scripts/test, scripts/bench and scripts/fuzz: the packages Varno needs
# on Debian 12, their installation, and the configure/build step.

VARNO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Build and run time.
VARNO_PACKAGES=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-multimedia-dev
    qt6-qpa-plugins qt6-image-formats-plugins
    libturbojpeg0-dev libyuv-dev libmpv-dev libsecret-1-dev
    # Qt Multimedia captures local cameras through GStreamer: v4l2src and jpegdec (good), videoconvert (base).
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    ffmpeg
    # The application icon's PNG sizes are rendered from its SVG at build time.
    librsvg2-bin
)
# scripts/package: CPack's DEB generator finds the program's libraries with `file` and turns
# them into dependencies with dpkg-shlibdeps.
VARNO_PACKAGING_PACKAGES=(dpkg-dev file)
# Tests, benchmarks and fuzzing on top.
VARNO_TEST_PACKAGES=(
    xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools trayer xdotool imagemagick
    libbenchmark-dev valgrind curl mpv clang libclang-rt-14-dev libjpeg-turbo-progs
    # The HTTPS tests make their self-signed certificates with the openssl program.
    openssl
    python3 python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    at-spi2-core python3-pyatspi
    # The installed tree's desktop entry and AppStream file are checked with their validators.
    desktop-file-utils appstream
    # Wayland: headless sway with swaybar as the StatusNotifierItem tray, XWayland, Qt's Wayland
    # plugin, grim for screenshots and wtype as the keyboard.
    sway xwayland qt6-wayland grim wtype
    # Lets that session's unprivileged user through the folders above a checkout under /root.
    acl
    # Tests run under a locale that is not C, as users' desktops do (varno_make_test_locale).
    locales
    # The ONVIF discovery tests run in a network namespace of their own (unshare -n, then ip).
    iproute2
    # The alerts' end-to-end test shows Varno's notifications in a real notification daemon.
    dunst
    # The latency benchmark: its camera's H.264 over RTSP comes from x264enc (ugly), and its
    # reader reads the X display through Xlib.
    gstreamer1.0-plugins-ugly libx11-dev
)

# The locale the test sessions run under: numbers and C-library messages differ from C there.
VARNO_TEST_LOCALE=de_DE.UTF-8

# Compiles the test locale when the machine lacks it (a fresh Debian has only C and C.UTF-8).
varno_make_test_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Compiling the $VARNO_TEST_LOCALE locale for the tests"
    "${sudo[@]}" localedef -i de_DE -c -f UTF-8 "$VARNO_TEST_LOCALE" || true
}

varno_install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The Release build that scripts/run starts and scripts/package packs; one set of options, so that
# neither reconfigures (and rebuilds) what the other built.
VARNO_RELEASE_BUILD="$VARNO_ROOT/build/release"
varno_build_release() {
    varno_build "$VARNO_RELEASE_BUILD" -DCMAKE_BUILD_TYPE=Release -DVARNO_BUILD_TESTS=OFF \
        -DVARNO_BUILD_BENCH=OFF
}

# varno_build <build-dir> [cmake options...]
varno_build() {
    local dir=$1
    shift
    cmake -S "$VARNO_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
