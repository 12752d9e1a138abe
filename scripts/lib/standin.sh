# SPDX-License-Identifier: MIT
# Starting and stopping the stand-in service, for the scripts that run the
# tool against it (scripts/run, scripts/valgrind-run). Source it in the shell
# that owns the service; it needs bash.

# standin_start BIN-DIR LOG [OPTION...]: starts BIN-DIR/pelrix-standin with
# the options in the background, its standard output to LOG, and returns once
# it prints its listening line. Sets STANDIN_PID. When the service ends first
# or does not listen within 30 s, prints its output and the reason on standard
# error and returns 1.
standin_start() {
    local bin=$1 log=$2
    shift 2
    "$bin/pelrix-standin" "$@" >"$log" &
    STANDIN_PID=$!
    local attempt
    for attempt in $(seq 600); do
        grep -q "listening" "$log" && return 0
        if ! kill -0 "$STANDIN_PID" 2>/dev/null; then
            local status=0
            wait "$STANDIN_PID" || status=$?
            cat "$log" >&2
            echo "the stand-in service ended with status $status before it listened" >&2
            return 1
        fi
        sleep 0.05
    done
    echo "the stand-in service did not listen within 30 s" >&2
    return 1
}

# standin_running: true while the service started last still runs.
standin_running() {
    [[ -n ${STANDIN_PID:-} ]] && kill -0 "$STANDIN_PID" 2>/dev/null
}

# standin_stop: ends the service if it still runs and waits for it. Never
# fails, so that an EXIT trap under set -e goes on to its other clean-up.
standin_stop() {
    if [[ -n ${STANDIN_PID:-} ]]; then
        kill "$STANDIN_PID" 2>/dev/null || true
        wait "$STANDIN_PID" 2>/dev/null || true
        STANDIN_PID=
    fi
}
