#!/bin/sh
# Runs one test in a fresh home: settings, data and runtime folders start
# empty on every run, so no run sees what an earlier one stored.
#
# run-clean.sh HOME [--as-user] PROGRAM ARGS...
# --as-user: run as root (as CI does), the test carries on as the user nobody,
# its home given to that user, as a technician runs the programs: root ignores
# a port's exclusive use and file modes, so a root run would hide their faults.
home=$1
shift
as_user=0
if [ "$1" = "--as-user" ]; then
  as_user=1
  shift
fi
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/run" || exit 1
chmod 700 "$home/run"
if [ "$as_user" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  user=nobody
  group=$(id -gn "$user") || exit 1
  chown -R "$user:$group" "$home" || exit 1
  exec setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all -- "$@"
fi
exec "$@"
