#!/bin/sh
# Runs a command in a network namespace of its own, so that nothing it sends leaves the machine:
# loopback carries multicast to 239.0.0.0/8, so that ONVIF discovery probes reach the fake camera.
# With --test-address, a veth pair also holds one test address, 10.203.0.1, where WebRTC peers
# meet (ICE gathers no loopback candidates); discovery then probes on that interface too. The
# whole process is wrapped: unshare(2) inside a running Qt program would move one thread only.
# Exits 77 (skipped) where unshare is refused, except on CI.
veth=:
if [ "$1" = --test-address ]; then
    shift
    veth='ip link add varno-test0 type veth peer name varno-test1 &&
        ip addr add 10.203.0.1/24 dev varno-test0 &&
        ip link set varno-test0 up && ip link set varno-test1 up'
fi
if ! unshare -n true 2>/dev/null; then
    if [ "$CI" = true ]; then
        echo "unshare -n is refused here, and CI must run the network tests" >&2
        exit 1
    fi
    echo "unshare -n is refused here: skipped" >&2
    exit 77
fi
exec unshare -n sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 239.0.0.0/8 dev lo src 127.0.0.1 && '"$veth"' && exec "$@"' sh "$@"
