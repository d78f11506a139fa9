#!/usr/bin/python3
"""The latency benchmark's camera as RTSP and as live HLS: reads the raw pictures of
varno-stamp-source (--raw, its http://.../raw address) and serves them on 127.0.0.1
  - over RTSP at rtsp://127.0.0.1:PORT/cam: H.264 from x264 tuned for zero latency, a key picture
    every second, encoded afresh for each client (GStreamer's RTSP server), and
  - as live HLS at http://127.0.0.1:PORT/live.m3u8: ffmpeg's libx264 (also tuned for zero latency)
    in segments of --segment seconds, six in the playlist, served from a scratch folder.
Prints "rtsp <address>" and "hls <address>" once both are there (the playlist has its first
segment), then "ready". Ends when its standard input closes or it gets SIGTERM."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def raw_caps(size, fps):
    width, height = size.split("x")
    return f"rawvideoparse width={width} height={height} format=i420 framerate={fps}/1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--raw", required=True, help="varno-stamp-source's raw address")
    parser.add_argument("--size", default="640x360")
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--segment", type=float, default=1.0, help="HLS segment length, seconds")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        # Live, so that the server does not seek it on PLAY: a flush would leave rawvideoparse
        # cutting pictures at the wrong bytes from then on.
        f"( souphttpsrc location={args.raw} is-live=true do-timestamp=true ! "
        f"{raw_caps(args.size, args.fps)} ! "
        "x264enc tune=zerolatency speed-preset=ultrafast bframes=0 sliced-threads=false threads=1 "
        f"key-int-max={args.fps} ! video/x-h264,profile=constrained-baseline ! "
        "rtph264pay name=pay0 pt=96 config-interval=-1 )"
    )
    server.get_mount_points().add_factory("/cam", factory)
    if server.attach(None) == 0:
        sys.exit("stamp_streams: cannot listen for RTSP")

    folder = tempfile.mkdtemp(prefix="varno-stamp-hls.")
    frames = max(1, round(args.segment * args.fps))
    encoder = subprocess.Popen(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
         "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", args.size,
         "-framerate", str(args.fps), "-i", args.raw,
         "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency",
         "-g", str(frames), "-keyint_min", str(frames), "-sc_threshold", "0",
         "-pix_fmt", "yuv420p", "-f", "hls", "-hls_time", str(args.segment),
         "-hls_list_size", "6", "-hls_flags", "delete_segments+temp_file+omit_endlist",
         os.path.join(folder, "live.m3u8")],
        stdin=subprocess.DEVNULL)

    class Handler(SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        extensions_map = {".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t"}

        def __init__(self, *handler_args, **kwargs):
            super().__init__(*handler_args, directory=folder, **kwargs)

        def end_headers(self):
            self.send_header("Cache-Control", "no-cache")
            super().end_headers()

        def log_message(self, *_):
            pass

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            if not isinstance(sys.exc_info()[1], ConnectionError):
                super().handle_error(request, client_address)

    http = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=http.serve_forever, daemon=True).start()

    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN,
                      lambda *_: loop.quit() if not os.read(sys.stdin.fileno(), 4096) else True)

    def wait_for_playlist():
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(folder, "live.m3u8")):
            if time.monotonic() > deadline or encoder.poll() is not None:
                print("stamp_streams: the HLS encoder did not start", file=sys.stderr, flush=True)
                GLib.idle_add(loop.quit)
                return
            time.sleep(0.05)
        print(f"rtsp rtsp://127.0.0.1:{server.get_bound_port()}/cam", flush=True)
        print(f"hls http://127.0.0.1:{http.server_address[1]}/live.m3u8", flush=True)
        print("ready", flush=True)

    threading.Thread(target=wait_for_playlist, daemon=True).start()
    try:
        loop.run()
    finally:
        encoder.terminate()
        try:
            encoder.wait(5)
        except subprocess.TimeoutExpired:
            encoder.kill()
        http.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
