# shellcheck shell=bash
# Sourced by with-buses, with-xvfb and with-offscreen. Each fixture gets its own temporary folder holding
# the home, the bus sockets and the logs; everything it starts is killed and the folder removed on every way
# out (normal exit, failure, HUP/INT/QUIT/TERM). Daemons also get SIGTERM if the fixture itself is killed
# with SIGKILL (pdeathsig), and a detached watchdog removes the folder in that case.

FIXTURE_DIR=""
FIXTURE_PIDS=()
FIXTURE_CMD_PID=""
FIXTURE_WATCHDOG_PID=""
# Generous: a loaded machine running ctest -j can take seconds to start Xvfb.
FIXTURE_START_TIMEOUT=${LUMENVALE_FIXTURE_TIMEOUT:-30}

fixture_log() {
    echo "${FIXTURE_NAME:-fixture}: $*" >&2
}

# Prints the daemons' logs so that a fixture that could not start says why, then exits.
fixture_fail() {
    fixture_log "$*"
    local log
    for log in "$FIXTURE_DIR"/logs/*.log; do
        [ -s "$log" ] || continue
        echo "--- ${log##*/}" >&2
        tail -n 40 "$log" >&2
    done
    exit 1
}

# True while PID exists and is not a zombie (kill -0 succeeds on zombies).
fixture_alive() {
    local stat
    { IFS= read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ]
}

fixture_cleanup() {
    trap '' HUP INT QUIT TERM
    local pids=("${FIXTURE_PIDS[@]}") pid i
    [ -n "$FIXTURE_CMD_PID" ] && pids=("$FIXTURE_CMD_PID" "${pids[@]}")
    if [ ${#pids[@]} -gt 0 ]; then
        kill -TERM "${pids[@]}" 2>/dev/null
        for ((i = 0; i < 150; i++)); do
            for pid in "${pids[@]}"; do
                fixture_alive "$pid" && break
                pid=""
            done
            [ -z "$pid" ] && break
            sleep 0.02
        done
        kill -KILL "${pids[@]}" 2>/dev/null
        for pid in "${pids[@]}"; do
            wait "$pid" 2>/dev/null
        done
    fi
    if [ -n "$FIXTURE_DIR" ]; then
        rm -rf -- "$FIXTURE_DIR"
    fi
    if [ -n "$FIXTURE_WATCHDOG_PID" ]; then
        kill -TERM -- "-$FIXTURE_WATCHDOG_PID" 2>/dev/null
    fi
}

fixture_is_listing() {
    local arg
    for arg in "$@"; do
        [ "$arg" = --gtest_list_tests ] && return 0
    done
    return 1
}

# Creates the private folder and home, and installs the cleanup. Everything the tests may write lands here.
fixture_init() {
    FIXTURE_NAME=$1
    trap fixture_cleanup EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 131' QUIT
    trap 'exit 143' TERM

    # Socket paths must stay under 108 bytes.
    local base=${TMPDIR:-/tmp}
    [ ${#base} -le 48 ] && [ -d "$base" ] && [ -w "$base" ] || base=/tmp
    FIXTURE_DIR=$(mktemp -d "$base/lumenvale-test.XXXXXXXX") || {
        fixture_log "cannot create a temporary folder in $base"
        exit 1
    }
    chmod 0700 "$FIXTURE_DIR"
    mkdir -p "$FIXTURE_DIR"/{home,config,data,state,cache,runtime,logs,bus}
    chmod 0700 "$FIXTURE_DIR/runtime"

    # The watchdog lives in a session of its own so that a tree kill of this script does not reach it;
    # it only removes the folder once this script is gone.
    FIXTURE_WATCHDOG_PID=$(
        setsid sh -c 'tail --pid="$1" -s 0.5 -f /dev/null; rm -rf -- "$2"' fixture-watchdog "$$" \
            "$FIXTURE_DIR" </dev/null >/dev/null 2>&1 &
        echo $!
    )

    export HOME="$FIXTURE_DIR/home"
    export XDG_CONFIG_HOME="$FIXTURE_DIR/config"
    export XDG_DATA_HOME="$FIXTURE_DIR/data"
    export XDG_STATE_HOME="$FIXTURE_DIR/state"
    export XDG_CACHE_HOME="$FIXTURE_DIR/cache"
    export XDG_RUNTIME_DIR="$FIXTURE_DIR/runtime"
    export LUMENVALE_TEST_FIXTURE_DIR="$FIXTURE_DIR"

    # What the developer's desktop session leaks in would make local runs differ from CI.
    unset XDG_SESSION_ID XDG_SESSION_TYPE XDG_SESSION_DESKTOP XDG_CURRENT_DESKTOP XDG_SEAT XDG_VTNR \
        DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID GNOME_KEYRING_CONTROL SSH_AUTH_SOCK \
        DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE XAUTHORITY \
        QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS \
        QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
}

# Points both buses at sockets that do not exist, so nothing can reach the developer's real buses.
fixture_no_buses() {
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$FIXTURE_DIR/bus/none"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$FIXTURE_DIR/bus/none"
}

fixture_no_display() {
    unset DISPLAY WAYLAND_DISPLAY
}

# fixture_spawn NAME STDOUT STDIN CMD... — runs a daemon in the background, its stderr in logs/NAME.log.
fixture_spawn() {
    local name=$1 out=$2 in=$3
    shift 3
    setpriv --pdeathsig TERM "$@" >"$out" 2>"$FIXTURE_DIR/logs/$name.log" <"$in" &
    FIXTURE_PIDS+=("$!")
}

# fixture_wait WHAT PID CMD... — polls CMD until it succeeds, failing early if PID dies.
fixture_wait() {
    local what=$1 pid=$2
    shift 2
    local deadline=$((SECONDS + FIXTURE_START_TIMEOUT))
    until "$@"; do
        fixture_alive "$pid" || fixture_fail "$what: the process exited while starting"
        [ "$SECONDS" -lt "$deadline" ] || fixture_fail "$what: not ready after ${FIXTURE_START_TIMEOUT}s"
        sleep 0.02
    done
}

# read succeeds only on a whole line: the writer may not have finished it yet.
fixture_has_line() {
    [ -s "$1" ] && IFS= read -r _ <"$1"
}

fixture_write_bus_config() {
    local type=$1 socket=$2
    cat >"$FIXTURE_DIR/bus/$type.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$socket</listen>
  <auth>EXTERNAL</auth>
  <apparmor mode="disabled"/>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
}

# Starts a bus of TYPE (session or system) from our own configuration: no service activation, so no
# desktop service can start behind a test's back; everything is allowed, for root and normal users alike.
# Sets FIXTURE_BUS_ADDRESS.
fixture_start_bus() {
    local type=$1
    local address="$FIXTURE_DIR/bus/$type.address"
    fixture_write_bus_config "$type" "$FIXTURE_DIR/bus/$type"
    fixture_spawn "$type-bus" "$address" /dev/null \
        dbus-daemon --config-file="$FIXTURE_DIR/bus/$type.conf" --nofork --print-address=1
    fixture_wait "$type bus" "${FIXTURE_PIDS[-1]}" fixture_has_line "$address"
    FIXTURE_BUS_ADDRESS=$(head -n 1 "$address")
}

fixture_name_owned() {
    dbus-send --session --print-reply=literal --reply-timeout=1000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

fixture_start_buses() {
    fixture_start_bus session
    export DBUS_SESSION_BUS_ADDRESS=$FIXTURE_BUS_ADDRESS
    fixture_start_bus system
    export DBUS_SYSTEM_BUS_ADDRESS=$FIXTURE_BUS_ADDRESS

    # --unlock reads the login keyring's password from stdin; without it the default collection cannot
    # be created headless.
    printf 'pw' >"$FIXTURE_DIR/bus/keyring-password"
    fixture_spawn gnome-keyring /dev/null "$FIXTURE_DIR/bus/keyring-password" \
        gnome-keyring-daemon --foreground --unlock --components=secrets
    fixture_wait "gnome-keyring-daemon" "${FIXTURE_PIDS[-1]}" fixture_name_owned org.freedesktop.secrets
    rm -f "$FIXTURE_DIR/bus/keyring-password"
}

fixture_start_xvfb() {
    local width=$1 height=$2
    local displayfile="$FIXTURE_DIR/x11-display" auth="$FIXTURE_DIR/xauthority" cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server accepts any cookie in its file whatever the display number, which is only known later.
    xauth -q -f "$auth" add :0 . "$cookie" 2>/dev/null || fixture_fail "xauth failed"

    # -displayfd picks a free display atomically, so parallel fixtures never collide.
    fixture_spawn xvfb /dev/null /dev/null sh -c 'exec Xvfb "$@" 3>"$0"' "$displayfile" \
        -displayfd 3 -auth "$auth" -screen 0 "${width}x${height}x24" -nolisten tcp -noreset
    fixture_wait "Xvfb" "${FIXTURE_PIDS[-1]}" fixture_has_line "$displayfile"

    local display
    display=$(head -n 1 "$displayfile")
    xauth -q -f "$auth" add ":$display" . "$cookie" 2>/dev/null || fixture_fail "xauth failed"
    export DISPLAY=":$display"
    export XAUTHORITY="$auth"
    unset WAYLAND_DISPLAY
}

# Runs the command with no stdin and exits with its status. A background child plus wait lets the signal
# traps run at once instead of after the command.
fixture_run() {
    setpriv --pdeathsig TERM "$@" </dev/null &
    FIXTURE_CMD_PID=$!
    wait "$FIXTURE_CMD_PID"
    local status=$?
    FIXTURE_CMD_PID=""
    exit "$status"
}
