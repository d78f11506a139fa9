#!/usr/bin/python3
"""A real RTSP server on loopback for tests and benchmarks, built on GStreamer's RTSP server
library. Serves one H.264 file (MP4 or Matroska) at rtsp://127.0.0.1:PORT/cam, from its start for
every client, optionally behind Basic authentication. With --shared, one stream plays for all
clients, and a client that comes later joins it where it is, as with a camera. Prints "ready <address>" once it listens and
ends when its standard input closes or it gets SIGTERM."""

import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--media", required=True, help="H.264 video in MP4 or Matroska")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--shared", action="store_true", help="one stream, joined live")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))

    demux = "matroskademux" if args.media.endswith(".mkv") else "qtdemux"
    factory = GstRtspServer.RTSPMediaFactory()
    location = args.media.replace("\\", "\\\\").replace('"', '\\"')
    factory.set_launch(
        f'( filesrc location="{location}" ! {demux} ! h264parse ! '
        "rtph264pay name=pay0 pt=96 config-interval=1 )"
    )
    factory.set_shared(args.shared)

    if args.user is not None:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "viewer")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password or ""), token)
        server.set_auth(auth)
        factory.add_role_from_structure(
            Gst.Structure.from_string(
                "viewer, media.factory.access=(boolean)true, "
                "media.factory.construct=(boolean)true"
            )[0]
        )

    server.get_mount_points().add_factory("/cam", factory)
    if server.attach(None) == 0:
        sys.exit("cannot listen")

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, lambda *_: loop.quit())
    print(f"ready rtsp://127.0.0.1:{server.get_bound_port()}/cam", flush=True)
    loop.run()


if __name__ == "__main__":
    main()
