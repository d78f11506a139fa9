# The Debian package that scripts/package makes with CPack from the Release build: whatever the
# install rules put under the prefix, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VENDOR Varno)
set(CPACK_PACKAGE_CONTACT "Varno developers <${VARNO_BUG_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera viewer in the system tray")
# Lines of at most 80 characters, as Debian's package tools show the description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Varno shows live pictures of your cameras in a popup of the system tray: MJPEG\n"
    "streams, JPEG snapshots, webcams, HLS and MP4 streams, Home Assistant cameras\n"
    "and anything ffmpeg opens, such as RTSP cameras. It can find ONVIF cameras on\n"
    "the local network and show desktop notifications when a camera reports motion\n"
    "or a doorbell rings. Access tokens are kept in the desktop's keyring.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VARNO_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Library dependencies come from dpkg-shlibdeps on what the program links. Qt loads its window
# system plugins (xcb, wayland) at run time, so no library names them: without them Varno cannot
# open a window. libmpv too is loaded when the first stream plays rather than linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libmpv2")
# ffmpeg cameras need the ffmpeg program and webcams GStreamer's v4l2src; Home Assistant cameras
# play over WebRTC with webrtcbin (bad), ICE (nice) and an H.264 decoder (libav), and over HLS
# without them. Every other camera kind works without any of these. Qt's catalogues translate its
# standard buttons where Varno has a catalogue.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "ffmpeg, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, gstreamer1.0-libav, qt6-translations-l10n")

include(CPack)
