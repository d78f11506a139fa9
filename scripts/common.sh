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
    # Home Assistant cameras over WebRTC: webrtcbin (bad), ICE (nice), H.264 decoding (libav).
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
    gstreamer1.0-plugins-bad gstreamer1.0-nice gstreamer1.0-libav
    ffmpeg
    # The application icon's PNG sizes are rendered from its SVG at build time.
    librsvg2-bin
    # The catalogues of translations/ are compiled with lrelease at build time and kept with
    # lupdate (scripts/check-translations); Qt's own catalogues translate its standard buttons.
    qt6-l10n-tools qt6-translations-l10n
)
# scripts/package: CPack's DEB generator finds the program's libraries with `file` and turns
# them into dependencies with dpkg-shlibdeps. The package check runs lintian on the package and
# reads its manual page with man.
VARNO_PACKAGING_PACKAGES=(dpkg-dev file lintian man-db)
# Tests, benchmarks and fuzzing on top.
VARNO_TEST_PACKAGES=(
    xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools trayer xdotool imagemagick
    libbenchmark-dev valgrind curl mpv clang libclang-rt-14-dev libjpeg-turbo-progs
    # The HTTPS tests make their self-signed certificates with the openssl program.
    openssl
    python3 python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    # The fake Home Assistant's WebRTC sender and the latency benchmark's RTSP camera encode
    # H.264 with x264enc (ugly).
    gstreamer1.0-plugins-ugly gstreamer1.0-tools
    at-spi2-core python3-pyatspi
    # The installed tree's desktop entry and AppStream file are checked with their validators,
    # its manual page with man (and groff under it).
    desktop-file-utils appstream man-db
    # Wayland: headless sway with swaybar as the StatusNotifierItem tray, XWayland, Qt's Wayland
    # plugin, grim for screenshots and wtype as the keyboard.
    sway xwayland qt6-wayland grim wtype
    # Lets that session's unprivileged user through the folders above a checkout under /root.
    acl
    # Tests run under a locale that is not C, as users' desktops do (varno_make_test_locale).
    locales
    # The ONVIF and WebRTC tests run in a network namespace of their own (unshare -n, then ip).
    iproute2
    # The alerts' end-to-end test shows Varno's notifications in a real notification daemon.
    dunst
    # The latency benchmark's reader reads the X display through Xlib.
    libx11-dev
)

# The locale the test sessions run under: numbers and C-library messages differ from C there.
VARNO_TEST_LOCALE=de_DE.UTF-8
# The UI languages the test sessions prefer, in order (LANGUAGE): English first, so that Varno shows
# the English texts the tests compare, then German, so that the C library and other programs still
# speak German. The tests of the German texts start Varno without it.
VARNO_TEST_LANGUAGE=en:de

# Compiles the test locale when the machine lacks it (a fresh Debian has only C and C.UTF-8), and
# en_US.UTF-8, under which the tests of the translations run Varno as an English desktop would.
varno_make_test_locale() {
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local name
    for name in "$VARNO_TEST_LOCALE" en_US.UTF-8; do
        locale -a 2>/dev/null | grep -qix "${name%%.*}\.utf-\?8" && continue
        echo "Compiling the $name locale for the tests"
        "${sudo[@]}" localedef -i "${name%%.*}" -c -f UTF-8 "$name" || true
    done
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
