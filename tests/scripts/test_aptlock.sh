#!/usr/bin/env bash
# apt_get of scripts/apt-lock.sh waits while another program holds the package
# lists' lock, then goes on; a failure that is not about a lock ends at once.
# Runs apt-get on folders of its own: the machine's locks are never touched.
# Usage: test_aptlock.sh SOURCE_DIR HOLD_LOCK_PROGRAM
set -euo pipefail
source_dir=$1
hold_lock=$2
. "$source_dir/scripts/apt-lock.sh"
command -v apt-get >/dev/null || { echo "SKIP: no apt-get"; exit 0; }

work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts"
: >"$work/sources.list"
own=(-o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
  -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/parts")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Held for 4 s: the update fails on the lock first, waits, and succeeds once it is free.
hold=4
"$hold_lock" "$work/lists/lock" "$hold" >"$work/held" &
holder=$!
for _ in $(seq 50); do [ -s "$work/held" ] && break; sleep 0.1; done
[ -s "$work/held" ] || fail "the lock holder did not start"
start=$SECONDS
if apt_get "${own[@]}" update -qq >"$work/out" 2>"$work/err"; then
  waited=$((SECONDS - start))
  [ "$waited" -ge $((hold - 1)) ] || fail "done after ${waited} s although the lock was held ${hold} s"
  grep -q "waiting up to" "$work/err" || fail "no word about the wait: $(cat "$work/err")"
else
  fail "update failed after the lock was free: $(cat "$work/err")"
fi
wait "$holder" || true
holder=""

# The wait has an end: with the lock held past it, the lock's error and status come back.
"$hold_lock" "$work/lists/lock" 30 >"$work/held" &
holder=$!
for _ in $(seq 50); do [ -s "$work/held" ] && break; sleep 0.1; done
start=$SECONDS
status=0
KASSONIC_APT_LOCK_WAIT=2 apt_get "${own[@]}" update -qq >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "a lock held past the wait was reported as success"
grep -q "Could not get lock" "$work/err" || fail "the lock's error was not shown: $(cat "$work/err")"
[ $((SECONDS - start)) -lt 20 ] || fail "waited $((SECONDS - start)) s of a 2 s wait"
kill "$holder" 2>/dev/null || true
holder=""

# Anything else is not waited for.
start=$SECONDS
status=0
apt_get "${own[@]}" no-such-command >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "a failing apt-get was reported as success"
[ $((SECONDS - start)) -lt 5 ] || fail "a failure without a lock waited $((SECONDS - start)) s"
[ -s "$work/err" ] || fail "the failure's message was not shown"

[ "$failures" -eq 0 ] && echo "PASS: apt-lock"
exit "$failures"
