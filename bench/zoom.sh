#!/usr/bin/env bash
# The width at which a camera zoomed 4x in a 400-point popup is decoded, for an MJPEG camera
# (varno-testcam, 1920x1080) and an RTSP camera through ffmpeg (H.264 1920x1080 from a file
# encoded once into BUILD_DIR, served by tests/support/rtsp_server.py). Needs the keyring of a
# private session: scripts/bench runs it through scripts/test-session.
#
#   bench/zoom.sh BUILD_DIR
#
# Output (bench_zoom's): "px zoom4_decoded_width_mjpeg <w>", "px zoom4_decoded_width_rtsp <w>" and
# "px zoom4_decoded_width <the smaller>"; goal 1600 (4 x 400), the camera's own 1920 at most.
set -euo pipefail

build=${1:?usage: bench/zoom.sh BUILD_DIR}
warmup=0
window=0
source "$(dirname "$0")/cpu_measure.sh"
clip="$build/rtsp_1080p30_40s.mp4"
encode_clip "$clip" 1920x1080 30 40

# The server ends when its standard input closes: a FIFO that this script holds open.
mkfifo "$scratch/hold"
exec 3<>"$scratch/hold"
start_rtsp server "$clip"
"$build/bench/bench_zoom" --rtsp "$stream"
