#!/usr/bin/env bash
# Records the traces of tests/data/traces on the simulated bench: each case
# is a run of the built program with /TRACE on a fresh bench folder; the
# case folder keeps the bench.json, the trace and the line, exit code and
# console output of the run (docs/trace.md, "The corpus").
# Usage: tools/trace_corpus.sh [program [case ...]]
#   program: default build/release/8634FWUpgradeTool; cases: only these are
#   recorded again (default: every case).
set -u
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build/release/8634FWUpgradeTool}")"
shift $(( $# > 0 ? 1 : 0 ))
only=" $* "
corpus=tests/data/traces

# One hub of the HBX773x family ("a"), with `faults` (a JSON object).
one_hub_bench() {
  cat <<JSON
{"hubs": {"driverInstalled": true, "devices": [
  {"name": "a", "family": "HBX773x", "firmwareVersion": "250115250000", "romVersion": "000000200000",
   "serial": "SN-a", "faults": $1,
   "usb3": {"pid": "0632", "pdo": "\\\\Device\\\\USBPDO-20"},
   "usb2": {"pid": "0622", "bcdUSB": "0210", "pdo": "\\\\Device\\\\USBPDO-21"}}]},
 "usb": {"controllers": [{"path": "\\\\\\\\?\\\\PCI#VEN_3A7F&DEV_7630#4&1&0#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}",
   "description": "Corvane Host", "ports": 20, "devices": [
     {"port": 1, "chip": "a", "side": "usb3", "devices": []},
     {"port": 11, "chip": "a", "side": "usb2", "devices": []}]}]}}
JSON
}

# record NAME LINE [BENCH_JSON [SIGNAL]]: an empty bench.json text is the
# built-in bench. With SIGNAL the run is asked to stop by that signal once
# the bench's holdAtLog holds it (the file hold-at-log.taken is there), so
# the stop meets the same moment in every recording and replay.
record() {
  local name="$1" line="$2" bench="${3:-}" signal="${4:-}"
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || return 0
  local work
  work="$(mktemp -d)"
  [ -n "$bench" ] && printf '%s\n' "$bench" > "$work/bench.json"
  local status=0
  # shellcheck disable=SC2086
  HBX_TIME_SCALE=0 HBX_BENCH="$work" "$program" $line /TRACE 'C:\trace.jsonl' > "$work/output.txt" &
  local pid=$!
  if [ -n "$signal" ]; then
    local tries=0
    while [ ! -e "$work/hold-at-log.taken" ] && kill -0 "$pid" 2>/dev/null && [ $tries -lt 6000 ]; do
      sleep 0.01
      tries=$((tries + 1))
    done
    kill -s "$signal" "$pid"
  fi
  wait "$pid" || status=$?
  local code=$(( status > 127 ? status - 256 : status ))
  rm -rf "${corpus:?}/$name"
  mkdir -p "$corpus/$name"
  [ -n "$bench" ] && cp "$work/bench.json" "$corpus/$name/"
  cp "$work/drive_c/trace.jsonl" "$corpus/$name/trace.jsonl"
  python3 - "$line" "$code" "$work/output.txt" "$signal" > "$corpus/$name/case.json" <<'PY'
import json, sys
case = {"commandLine": sys.argv[1], "exitCode": int(sys.argv[2])}
if sys.argv[4]:
    case["stopSignal"] = sys.argv[4]
case["output"] = open(sys.argv[3], encoding="utf-8", newline="").read()
print(json.dumps(case, indent=2))
PY
  echo "$name: exit $code, $(wc -l < "$corpus/$name/trace.jsonl") trace lines"
  rm -rf "$work"
}

# The README's run: a console update on the built-in bench (the driver is
# installed and removed again, three hubs are written).
record readme-run "/DOS /DBG 3"
# A hub whose download fails half-way.
record failed-hub "/DOS /DBG 3" "$(one_hub_bench '{"completionError": 31, "failAt": {"phase": "download", "nth": 5}, "failCount": 4294967295}')"
# A hub that loses its power during the download.
record power-cut "/DOS /DBG 3" "$(one_hub_bench '{"powerLossAt": {"phase": "download", "nth": 3}}')"
# one_hub_bench with the run held where the debug line `text` is sent.
held_one_hub_bench() {
  one_hub_bench '{}' | python3 -c '
import json, sys
bench = json.load(sys.stdin)
bench["holdAtLog"] = {"text": sys.argv[1]}
print(json.dumps(bench, indent=1))' "$1"
}

# Stopped runs, each on one hub: with several, which hub writes first is
# the turn of their threads, which a replay cannot follow.
# Ctrl-C as the hub begins its writes: they are finished, the hub passes.
record stopped-in-writes "/DOS /DBG 3" "$(held_one_hub_bench 'updata config')" INT
# SIGTERM during the search: no hub is written, the run ends as stopped.
record stopped-in-search "/DOS /DBG 3" "$(held_one_hub_bench 'vScanUSBPort !!!')" TERM
