#!/usr/bin/python3
"""An MJPEG camera on loopback for the memory benchmark. Its first client gets one picture that
never ends: a start-of-image marker followed by SIZE bytes without an end marker, after which the
connection closes. Every later client gets an ordinary stream of the picture given with
--picture, at 15 pictures a second. Prints "ready <address>" once it listens."""

import argparse
import http.server
import socketserver
import threading
import time

BOUNDARY = b"varnoframe"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--picture", required=True, help="a JPEG file")
    parser.add_argument("--size", type=int, default=20 * 1024 * 1024)
    args = parser.parse_args()
    with open(args.picture, "rb") as f:
        picture = f.read()
    first = threading.Lock()
    served = {"big": False}

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "multipart/x-mixed-replace; boundary=" + BOUNDARY.decode())
            self.end_headers()
            with first:
                big = not served["big"]
                served["big"] = True
            try:
                if big:
                    self.wfile.write(b"--" + BOUNDARY + b"\r\nContent-Type: image/jpeg\r\n\r\n\xff\xd8")
                    chunk = b"\x00" * 65536
                    for _ in range(args.size // len(chunk)):
                        self.wfile.write(chunk)
                    return
                while True:
                    self.wfile.write(b"--" + BOUNDARY + b"\r\nContent-Type: image/jpeg\r\nContent-Length: "
                                     + str(len(picture)).encode() + b"\r\n\r\n" + picture + b"\r\n")
                    time.sleep(1 / 15)
            except (BrokenPipeError, ConnectionResetError):
                pass

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True

    server = Server(("127.0.0.1", 0), Handler)
    print(f"ready http://127.0.0.1:{server.server_address[1]}/stream.mjpeg", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
