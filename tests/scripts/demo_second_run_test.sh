#!/usr/bin/env bash
# scripts/run while Zelvo VPN already runs: it hands over to the running program and starts, builds
# and rewrites nothing. The running program is stood in for by its lock, held here, and by a stub
# zelvo-vpn that records the second launch; a lock file nobody holds does not count.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR=$WORK/runtime ZELVO_DEMO_PROFILE=$WORK/profile ZELVO_BUILD_DIR=$WORK/build
mkdir -p "$XDG_RUNTIME_DIR" "$ZELVO_DEMO_PROFILE/run" "$ZELVO_BUILD_DIR/bin"
chmod 700 "$XDG_RUNTIME_DIR"
source "$ROOT/scripts/lib/running-instance.sh"
LOCK=$(zelvo_instance_lock_path)
[[ "$LOCK" == "$XDG_RUNTIME_DIR/zelvo-vpn.$(id -u).sock.lock" ]] || fail "lock path $LOCK"

# No lock file, then one that nobody holds: nothing runs, and the check creates nothing.
zelvo_program_is_running && fail "a missing lock file counted as a running program"
[[ -e "$LOCK" ]] && fail "the check created the lock file"
: >"$LOCK"
zelvo_program_is_running && fail "a lock file nobody holds counted as a running program"

# The first run's files and a stub program that answers the hand-over.
echo "first run" >"$ZELVO_DEMO_PROFILE/run/zelvo.ini"
echo "first ca" >"$ZELVO_DEMO_PROFILE/run/ca.pem"
cat >"$ZELVO_BUILD_DIR/bin/zelvo-vpn" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$WORK/second-launch"
STUB
chmod +x "$ZELVO_BUILD_DIR/bin/zelvo-vpn"

exec {HELD}>>"$LOCK"
flock --nonblock "$HELD" || fail "could not take the lock"
zelvo_program_is_running || fail "a held lock did not count as a running program"
status=0
output=$(bash "$ROOT/scripts/run" --fresh {HELD}>&- 2>&1) || status=$?
[[ $status -eq 0 ]] || fail "scripts/run ended with $status: $output"
[[ "$output" == *"already running"* ]] || fail "the terminal was not told: $output"
[[ -f "$WORK/second-launch" ]] || fail "the running program was not asked to show its window"
[[ "$(cat "$ZELVO_DEMO_PROFILE/run/zelvo.ini")" == "first run" ]] || fail "zelvo.ini was rewritten"
[[ "$(cat "$ZELVO_DEMO_PROFILE/run/ca.pem")" == "first ca" ]] || fail "ca.pem was rewritten"
[[ ! -e "$ZELVO_DEMO_PROFILE/logs" ]] || fail "the run started setting up: $(ls "$ZELVO_DEMO_PROFILE")"

# A running program that does not show its window: said, and still nothing is started.
printf '#!/usr/bin/env bash\nexit 1\n' >"$ZELVO_BUILD_DIR/bin/zelvo-vpn"
status=0
output=$(bash "$ROOT/scripts/run" {HELD}>&- 2>&1) || status=$?
[[ $status -eq 1 && "$output" == *"did not show its window"* ]] || fail "no answer: $status $output"
[[ ! -e "$ZELVO_DEMO_PROFILE/logs" ]] || fail "the run started setting up"
flock --unlock "$HELD"

# A first demo run that is still building (its run lock held) is not joined either.
exec {BUILDING}>>"$ZELVO_DEMO_PROFILE.lock"
flock --nonblock "$BUILDING" || fail "could not take the run lock"
status=0
output=$(bash "$ROOT/scripts/run" {BUILDING}>&- 2>&1) || status=$?
[[ $status -eq 1 && "$output" == *"already starting"* ]] || fail "building: $status $output"
[[ "$(cat "$ZELVO_DEMO_PROFILE/run/zelvo.ini")" == "first run" ]] || fail "zelvo.ini was rewritten"
[[ ! -e "$ZELVO_DEMO_PROFILE/logs" ]] || fail "the run started setting up"
echo "ok"
