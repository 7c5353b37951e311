# Sourced by scripts/setup and scripts/package-check: apt-get that waits while
# another program (an unattended upgrade on a fresh machine, another install)
# holds the package manager's locks, instead of failing at once.
#
# apt-get waits for dpkg's lock by itself when told how long
# (DPkg::Lock::Timeout), but not for the lock of the package lists (update) or
# of the download folder: for those the command is tried again until the time
# is up. The wait is KASSONIC_APT_LOCK_WAIT seconds (default 600) in all.
# apt-get speaks English here, so that its lock message is known.

# apt_get [ARGS...]: apt-get ARGS, run through the words of the array APT_AS
# when it is set (sudo); its output goes to stdout, or to stderr when it
# failed; the exit status of its last try.
apt_get() {
  local wait=${KASSONIC_APT_LOCK_WAIT:-600}
  local deadline=$((SECONDS + wait)) out status said=0
  local as=("${APT_AS[@]}")
  while :; do
    local left=$((deadline - SECONDS))
    [ "$left" -lt 0 ] && left=0
    status=0
    out=$("${as[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1) \
      || status=$?
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" <<<"$out" || [ "$SECONDS" -ge "$deadline" ]; then
      if [ "$status" -eq 0 ]; then
        [ -z "$out" ] || printf '%s\n' "$out"
      else
        printf '%s\n' "$out" >&2
      fi
      return "$status"
    fi
    if [ "$said" -eq 0 ]; then
      echo "apt-get: waiting up to ${wait} s for the package manager's lock: $(grep -m1 "Could not get lock" <<<"$out")" >&2
      said=1
    fi
    sleep 5
  done
}
