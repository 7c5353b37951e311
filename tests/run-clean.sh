#!/bin/sh
# Runs one test in a fresh home: settings, data and runtime folders start
# empty on every run, so no run sees what an earlier one stored.
home=$1
shift
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/run" || exit 1
chmod 700 "$home/run"
exec "$@"
