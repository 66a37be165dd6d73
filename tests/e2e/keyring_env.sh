#!/usr/bin/env bash
# A private Secret Service for tests: its own session D-Bus and a
# gnome-keyring daemon whose login keyring is created and unlocked with a test
# password, all under a temporary HOME, so the user's real keyring and bus are
# never touched. Needs no desktop and works as root.
#
# Sourced by other e2e scripts:
#     source tests/e2e/keyring_env.sh
#     keyring_env_start        # exports HOME, XDG_*, DBUS_SESSION_BUS_ADDRESS
#     quon auth status ...     # runs with the keyring available
#     keyring_env_stop
# Run directly, it wraps one command:
#     tests/e2e/keyring_env.sh COMMAND [ARGS...]

KEYRING_ENV_PASSWORD=${KEYRING_ENV_PASSWORD:-testpass}

keyring_env_start() {
    KEYRING_ENV_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quon-keyring.XXXXXX") || return 1
    export HOME="$KEYRING_ENV_DIR/home"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$KEYRING_ENV_DIR/run"
    # Nothing may reach a desktop session that happens to exist.
    unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" || return 1

    # A bus without service directories: nothing is started by D-Bus
    # activation, so the only Secret Service is the unlocked one below.
    cat >"$KEYRING_ENV_DIR/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$KEYRING_ENV_DIR/bus.conf" --fork --nopidfile \
        --print-address=3 --print-pid=4 \
        3>"$KEYRING_ENV_DIR/bus.address" 4>"$KEYRING_ENV_DIR/bus.pid" || {
        echo "keyring_env: dbus-daemon failed to start" >&2
        return 1
    }
    KEYRING_ENV_BUS_PID=$(<"$KEYRING_ENV_DIR/bus.pid")
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$KEYRING_ENV_DIR/bus.address")
    export DBUS_SESSION_BUS_ADDRESS

    printf '%s' "$KEYRING_ENV_PASSWORD" |
        gnome-keyring-daemon --foreground --unlock --components=secrets \
            >"$KEYRING_ENV_DIR/keyring.log" 2>&1 &
    KEYRING_ENV_DAEMON_PID=$!

    # Ready once the daemon owns the service name and has the login keyring.
    local i
    for ((i = 0; i < 100; i++)); do
        if dbus-send --session --print-reply --dest=org.freedesktop.secrets \
            /org/freedesktop/secrets org.freedesktop.Secret.Service.ReadAlias string:login \
            2>/dev/null | grep -q 'object path "/org/freedesktop/secrets/collection/'; then
            return 0
        fi
        sleep 0.1
    done
    echo "keyring_env: gnome-keyring did not come up; its log:" >&2
    cat "$KEYRING_ENV_DIR/keyring.log" >&2
    keyring_env_stop
    return 1
}

keyring_env_stop() {
    [[ -n "${KEYRING_ENV_DAEMON_PID:-}" ]] && kill "$KEYRING_ENV_DAEMON_PID" 2>/dev/null
    [[ -n "${KEYRING_ENV_BUS_PID:-}" ]] && kill "$KEYRING_ENV_BUS_PID" 2>/dev/null
    [[ -n "${KEYRING_ENV_DAEMON_PID:-}" ]] && wait "$KEYRING_ENV_DAEMON_PID" 2>/dev/null
    [[ -n "${KEYRING_ENV_DIR:-}" ]] && rm -rf "$KEYRING_ENV_DIR"
    unset KEYRING_ENV_DAEMON_PID KEYRING_ENV_BUS_PID KEYRING_ENV_DIR
    return 0
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    set -uo pipefail
    if [[ $# -eq 0 ]]; then
        echo "usage: $0 COMMAND [ARGS...]" >&2
        exit 2
    fi
    keyring_env_start || exit 1
    trap keyring_env_stop EXIT
    "$@"
    exit $?
fi
