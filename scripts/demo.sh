#!/usr/bin/env bash
# The main job, end to end on this machine: a message with a Korean text to
# two persons, sent by `kemsa s` through the local gateway simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/build.sh release kemsa kemsa-gateway-sim kemsa-settings
bin=$root/build/release

demo=$root/demo
rm -rf "$demo"
mkdir -p "$demo/app"
# The application folder: settings and result files live beside the executable.
ln -s "$bin/kemsa" "$demo/app/kemsa"

"$bin/kemsa-gateway-sim" --port 0 --port-file "$demo/sim.port" --record "$demo/sim-record.jsonl" \
  >"$demo/sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$demo/sim.port" ] && break; sleep 0.05; done
port=$(cat "$demo/sim.port")
echo "Gateway simulator listening on 127.0.0.1:$port"

# Point the application at the simulator, stored scrambled as the program stores it.
"$bin/kemsa-settings" "$demo/app/kemsa.ini" store xroip 127.0.0.1
"$bin/kemsa-settings" "$demo/app/kemsa.ini" store xroport "$port"

message="안녕하세요! kemsa 로 보내는 문자입니다"
recipients="홍길동:010-1234-5678;김영희:011-222-3333;"
echo
echo "\$ kemsa s demo ******** 0101112222 0213334444 \"$message\" \"\" \"$recipients\""
"$demo/app/kemsa" s demo demo-password 0101112222 0213334444 "$message" "" "$recipients"

echo
for result in success.xxx error.xxx; do
  if [ -f "$demo/app/$result" ]; then
    echo "== $result (CP949, CRLF; shown in UTF-8) =="
    iconv -f CP949 -t UTF-8 "$demo/app/$result" | sed 's/\r$//'
  fi
done

echo
echo "== What the gateway received =="
python3 - "$demo/sim-record.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    if r["type"] == "login":
        print(f"login       account={r['account']} domain={r['domain']} ({r['size']} bytes)")
    elif r["type"] == "submit":
        print(f"submission  account={r['account']} callback={r['callback']} "
              f"time={r['send_time']} recipients={r['count']} ({r['size']} bytes)")
        print(f"            to:      {r['recipients']}")
        print(f"            message: {r['message']}")
    else:
        print(f"{r['type']:<11} {r}")
PY
