#!/usr/bin/env bash
# Builds the server and runs it on the shipped world in data/. It listens on
# 127.0.0.1 port 4001 (see data/config.trj); connect with any telnet or MUD
# client. The log goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVROSK_BENCH=OFF >/dev/null
ninja -C build tavrosk
exec build/tavrosk
