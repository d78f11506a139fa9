#!/bin/sh
# Runs a test in a network namespace of its own, with only the loopback interface, flagged for
# multicast and routing 239.0.0.0/8, so that discovery probes reach the fake camera and never
# leave the machine. The whole process is wrapped: unshare(2) inside a running Qt program would
# move one thread only.
if ! unshare -n true 2>/dev/null; then
    if [ "$CI" = true ]; then
        echo "unshare -n is refused here, and CI must run the network tests" >&2
        exit 1
    fi
    echo "unshare -n is refused here: skipped" >&2
    exit 77
fi
exec unshare -n sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 239.0.0.0/8 dev lo src 127.0.0.1 && exec "$@"' sh "$@"
