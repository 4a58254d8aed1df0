#!/usr/bin/env bash
# How responsive the main window stays while it sends (offscreen): the largest
# gap between two ticks of a 10 ms timer on the window's thread, during a send
# through the gateway simulator with the protocol's default timings, and
# during a send to a gateway that accepts the connection and never answers
# (the send, then the login check with its three tries). The baseline is the
# same probe while the window is idle.                 target: gap <= 50 ms
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
target_ms=50

./scripts/build.sh release kemsa-gateway-sim send_responsiveness_driver >/dev/null
bin=$root/build/release

work=$(mktemp -d)
sims=()
trap 'for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

start_sim() {  # NAME ARGS... -> the port in $port
  local name=$1; shift
  "$bin/kemsa-gateway-sim" --port 0 --port-file "$work/$name.port" "$@" >/dev/null 2>&1 &
  sims+=($!)
  for _ in $(seq 100); do [ -s "$work/$name.port" ] && break; sleep 0.05; done
  port=$(cat "$work/$name.port")
}

start_sim answering
answering=$port
start_sim stalling --stall
stalling=$port

idle=$("$bin/send_responsiveness_driver" 0 3 2>/dev/null | awk '$1=="idle"{print $2}')
read -r _ normal normal_status < <("$bin/send_responsiveness_driver" "$answering" 1 2>/dev/null | grep '^send')
read -r _ stalled stalled_status < <("$bin/send_responsiveness_driver" "$stalling" 1 2>/dev/null | grep '^send')

printf 'largest gap of the window thread (10 ms timer), target <= %d ms\n' "$target_ms"
printf '  idle (baseline)                 %8.1f ms\n' "$idle"
printf '  send, default timings           %8.1f ms  ratio %.2f  status: %s\n' "$normal" \
  "$(awk -v a="$normal" -v b="$idle" 'BEGIN{print a/b}')" "$normal_status"
printf '  send, gateway never answers     %8.1f ms  ratio %.2f  status: %s\n' "$stalled" \
  "$(awk -v a="$stalled" -v b="$idle" 'BEGIN{print a/b}')" "$stalled_status"
awk -v a="$normal" -v b="$stalled" -v t="$target_ms" 'BEGIN { exit !(a <= t && b <= t) }'
