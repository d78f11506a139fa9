#!/usr/bin/python3
"""A live HLS stream on loopback for benchmarks, from segments encoded once. Reads a VOD playlist
made by ffmpeg (-f hls -hls_playlist_type vod) and serves its segments as a live, sliding playlist
at http://127.0.0.1:PORT/live.m3u8: the live edge moves on in real time from the server's start,
which already finds a few segments published, as a camera that has been running for a while. Once
the last segment is out, the playlist ends (EXT-X-ENDLIST). Prints "ready <address>" once it
listens and ends when its standard input closes or it gets SIGTERM."""

import argparse
import os
import signal
import sys
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


def read_playlist(path):
    """The (duration, file name) of every segment of a VOD playlist."""
    segments = []
    duration = None
    with open(path, encoding="utf-8") as playlist:
        for line in playlist:
            line = line.strip()
            if line.startswith("#EXTINF:"):
                duration = float(line[len("#EXTINF:"):].split(",")[0])
            elif line and not line.startswith("#") and duration is not None:
                segments.append((duration, line))
                duration = None
    return segments


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--playlist", required=True, help="VOD playlist next to its segments")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--published", type=int, default=3,
                        help="segments already out when the server starts")
    parser.add_argument("--window", type=int, default=6, help="segments in the live playlist")
    args = parser.parse_args()

    segments = read_playlist(args.playlist)
    if not segments:
        sys.exit(f"hls_live_server: no segments in {args.playlist}")
    folder = os.path.dirname(os.path.abspath(args.playlist))
    target = max(1, round(max(d for d, _ in segments)))
    # Segment i is out once the clock has passed the end of segment i.
    ends = []
    total = 0.0
    for duration, _ in segments:
        total += duration
        ends.append(total)
    head_start = ends[min(args.published, len(ends)) - 1] if args.published > 0 else 0.0
    started = time.monotonic()

    def live_playlist():
        now = time.monotonic() - started + head_start
        out = sum(1 for end in ends if end <= now)
        first = max(0, out - args.window)
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{target}",
                 f"#EXT-X-MEDIA-SEQUENCE:{first}"]
        for duration, name in segments[first:out]:
            lines += [f"#EXTINF:{duration:.6f},", name]
        if out == len(segments):
            lines.append("#EXT-X-ENDLIST")
        return ("\n".join(lines) + "\n").encode()

    class Handler(SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def __init__(self, *handler_args, **kwargs):
            super().__init__(*handler_args, directory=folder, **kwargs)

        def do_GET(self):
            if self.path.split("?")[0] == "/live.m3u8":
                body = live_playlist()
                self.send_response(200)
                self.send_header("Content-Type", "application/vnd.apple.mpegurl")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-cache")
                self.end_headers()
                self.wfile.write(body)
                return
            super().do_GET()

        def log_message(self, *_):
            pass

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            # A player that hangs up in the middle of a segment is no fault of the server's.
            if not isinstance(sys.exc_info()[1], ConnectionError):
                super().handle_error(request, client_address)

    server = Server(("127.0.0.1", args.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())

    def watch_input():
        while os.read(sys.stdin.fileno(), 4096):
            pass
        stop.set()

    threading.Thread(target=watch_input, daemon=True).start()
    print(f"ready http://127.0.0.1:{server.server_address[1]}/live.m3u8", flush=True)
    stop.wait()
    server.shutdown()


if __name__ == "__main__":
    main()
