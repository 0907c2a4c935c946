# Sourced by scripts/run: finds a Zelvo VPN that already runs for this user, before a demo run
# starts anything of its own.
#
# The program holds an exclusive lock on "<runtime folder>/zelvo-vpn.<uid>.sock.lock" for its whole
# life, where the runtime folder is $XDG_RUNTIME_DIR when it is an absolute path, else $TMPDIR, else
# /tmp (the program's own choice). A lock file that nobody holds (left by a run that was killed) does
# not count.

zelvo_instance_lock_path() {
  local folder=${XDG_RUNTIME_DIR:-}
  if [[ "$folder" != /* ]]; then
    folder=${TMPDIR:-/tmp}
    [[ "$folder" == /* ]] || folder=/tmp
  fi
  printf '%s/zelvo-vpn.%s.sock.lock\n' "${folder%/}" "$(id -u)"
}

# Succeeds when `path` is a lock file that another process holds; never creates it.
zelvo_lock_is_held() {
  local path=$1 status=0
  [[ -f "$path" ]] || return 1
  flock --nonblock --conflict-exit-code 75 "$path" true 2>/dev/null || status=$?
  [[ $status -eq 75 ]]
}

zelvo_program_is_running() {
  zelvo_lock_is_held "$(zelvo_instance_lock_path)"
}
