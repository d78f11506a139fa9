#!/bin/sh
# Runs a test in a network namespace of its own in which the machine has one test address,
# 10.203.0.1 on a veth pair, besides loopback: ICE gathers no loopback candidates, so WebRTC peers
# meet on that address, and nothing they send leaves the namespace. Loopback also carries
# multicast to 239.0.0.0/8, as for the ONVIF discovery tests, so scripts/screenshots runs its
# WebRTC and ONVIF stand-ins in one such namespace. The whole process is wrapped: unshare(2)
# inside a running Qt program would move one thread only.
if ! unshare -n true 2>/dev/null; then
    if [ "$CI" = true ]; then
        echo "unshare -n is refused here, and CI must run the network tests" >&2
        exit 1
    fi
    echo "unshare -n is refused here: skipped" >&2
    exit 77
fi
exec unshare -n sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 239.0.0.0/8 dev lo src 127.0.0.1 &&
    ip link add varno-test0 type veth peer name varno-test1 &&
    ip addr add 10.203.0.1/24 dev varno-test0 &&
    ip link set varno-test0 up && ip link set varno-test1 up && exec "$@"' sh "$@"
