# SPDX-License-Identifier: MIT
# What the packaging scripts leave may hold a real service's settings (the
# program with its credentials, its packages and archives, build folders and
# their CMake cache), so it is for its owner alone: each folder they make is
# closed to group and others, and so is each file they put beside others'.
# Source it; it needs bash.

# private_check SCRIPT PATH...: fails, naming each, when a PATH grants its
# group or others any access. A closed folder keeps all below it closed.
private_check() {
    local script=$1 path mode open=()
    shift
    for path in "$@"; do
        mode=$(stat -c %a "$path") || return 1
        (((8#$mode & 8#077) == 0)) || open+=("$path (mode $mode)")
    done
    [[ ${#open[@]} -eq 0 ]] && return 0
    echo "$script: readable by others, although it may hold a service's settings: ${open[*]}" >&2
    return 1
}
