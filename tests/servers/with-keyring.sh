#!/bin/sh
# Runs a command in a desktop session of its own, set up as OSTREL_KEYRING says:
#   unlocked       a session bus with GNOME Keyring, its login collection unlocked
#   no-collection  a session bus with GNOME Keyring but no default collection
#   bus-only       a session bus on which no Secret Service can start
#   no-bus         no session bus at all
# HOME and the XDG folders point into a fresh temporary folder, so the user's
# own keyring is never touched, and no display is offered to a prompter.
set -eu
mode=${OSTREL_KEYRING:-unlocked}
work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-keyring-XXXXXX")
trap 'rm -rf "$work" 2>/dev/null || true' EXIT
chmod 700 "$work"
export HOME="$work" XDG_RUNTIME_DIR="$work" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL 2>/dev/null || true

start_keyring='printf %s "$1" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
gdbus wait --session --timeout 5 org.freedesktop.secrets
shift
"$@"'

# GLib and gio have no frame pointers: only the slow unwinder shows the gio
# frames that tests/lsan.supp names.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"

status=0
case "$mode" in
unlocked)
  dbus-run-session -- sh -c "$start_keyring" sh "ostrel-test-unlock" "$@" || status=$?
  ;;
no-collection)
  # An empty unlock password makes the daemon create no login collection.
  dbus-run-session -- sh -c "$start_keyring" sh "" "$@" || status=$?
  ;;
bus-only)
  cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-run-session --config-file="$work/session.conf" -- "$@" || status=$?
  ;;
no-bus)
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here" "$@" || status=$?
  ;;
*)
  echo "with-keyring.sh: unknown OSTREL_KEYRING mode '$mode'" >&2
  status=2
  ;;
esac
exit "$status"
