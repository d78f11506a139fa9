# The Debian package that scripts/package makes with CPack from the Release build: whatever the
# install rules put under the prefix, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VENDOR Varno)
set(CPACK_PACKAGE_CONTACT "Varno developers <developers@varno.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera viewer in the system tray")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Varno shows live pictures of your cameras in a popup of the system tray: MJPEG streams, "
    "JPEG snapshots, webcams, HLS and MP4 streams, Home Assistant cameras and anything ffmpeg "
    "opens, such as RTSP cameras.")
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
# ffmpeg cameras need the ffmpeg program and webcams GStreamer's v4l2src; every other camera kind
# works without them. Qt's catalogues translate its standard buttons where Varno has a catalogue.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, gstreamer1.0-plugins-good, qt6-translations-l10n")

include(CPack)
