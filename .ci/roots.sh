# The run roots of .ci/run: finding the processes in one, and claiming a new
# one under its lock. Sourced by .ci/run (bash), and by a test that runs them
# as any user.

# The processes whose root is a folder (those a chroot into it started),
# compared by exact path: find's -lname would take the folder's name as a
# pattern, and a left folder named with * or ? would match every run's root.
# One find: a readlink a process takes seconds on a loaded machine.
processes_in() {
  local target folder
  find /proc -mindepth 2 -maxdepth 2 -path '/proc/[0-9]*/root' -printf '%l\0%h\0' 2>/dev/null |
    while IFS= read -r -d '' target && IFS= read -r -d '' folder; do
      [[ $target == "$1" ]] && echo "${folder#/proc/}"
    done
  return 0
}

# claim_root PREFIX: makes the folder PREFIX.XXXXXX (in claimed_root) with its
# lock PREFIX.XXXXXX.lock held on fd 8. The lock exists under its name only
# as a file already locked (locked under a private name, then linked to the
# lock's name, which fails where the name is taken), and before the folder
# exists: another run's cleanup never finds the root without a held lock,
# nor a free lock of a live run.
claim_root() {
  local prefix=$1 claim candidate tries
  claim=$(mktemp "$(dirname "$prefix")/.taluvo-ci-claim.XXXXXX") || return 1
  exec 8<>"$claim"
  flock 8
  for ((tries = 1; ; tries++)); do
    if ((tries > 100)); then
      rm -f "$claim"
      echo "ci: no free name for the run's root in $(dirname "$prefix")" >&2
      return 1
    fi
    candidate=$(mktemp -u "$prefix.XXXXXX")
    ln "$claim" "$candidate.lock" 2>/dev/null || continue
    if mkdir -m 0755 "$candidate" 2>/dev/null; then break; fi
    rm -f "$candidate.lock"
  done
  rm -f "$claim"
  claimed_root=$candidate
}
