# tests/live/rig.sh: sourced by the live tests: a virtual display and a private sound server with a null sink, and the processes started beside them, each stopped by its id.
# rig_need LABEL TOOL... skips a test without its tools. After rig_start WORK: DISPLAY, XDG_RUNTIME_DIR and PULSE_SERVER point at them, $xvfb and $pulse
# are their ids, ${server[@]} starts the sound server again (with HOME=$runtime), and the EXIT
# trap stops everything that `start` started, the last started first.
runtime=$(mktemp -d /tmp/corvid-live.XXXXXX)
chmod 700 "$runtime"
pids=()
stop_all() {
  local pid
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap stop_all EXIT
# Runs a command in the background and keeps its id.
start() {
  "$@" &
  pids+=($!)
}
# Waits for the last started command and drops it from the list.
finish() {
  local pid=${pids[-1]} rc=0
  wait "$pid" || rc=$?
  unset 'pids[-1]'
  return $rc
}

# rig_need LABEL TOOL...: a missing tool skips the test (exit 77) with one line.
rig_need() {
  local label=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$label: $tool is not installed, skipped"; exit 77; }
  done
}

# rig_start WORK [pulseaudio|pipewire]: the display and the sound server; their logs go into WORK.
# PipeWire comes with its session manager (WirePlumber), its PulseAudio server (pipewire-pulse,
# which is $pulse and ${server[@]} then) and a D-Bus session bus of their own.
rig_start() {
  local work=$1 kind=${2:-pulseaudio}
  # The display: Xvfb says which number it took.
  start Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -br -noreset 3>"$work/display" 2>"$work/xvfb.log"
  xvfb=${pids[-1]}
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "live: Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  export XDG_RUNTIME_DIR=$runtime PULSE_SERVER=unix:$runtime/native
  if [ "$kind" = pipewire ]; then
    rig_pipewire "$work"
  else
    # The sound server, its socket and state in the private folder; no card, a null sink.
    cat >"$runtime/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$runtime/native
load-module module-null-sink sink_name=live rate=44100
set-default-sink live
PA
    server=(pulseaudio -n -F "$runtime/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no
      --disable-shm=no --log-target=file:"$work/pulse.log")
    HOME=$runtime start "${server[@]}"
    pulse=${pids[-1]}
  fi
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "live: the sound server did not start"; cat "$work"/*.log; return 1; }
  if [ "$kind" = pipewire ]; then  # once the session manager has the sink
    for _ in $(seq 100); do pactl set-default-sink live 2>/dev/null && break; sleep 0.1; done
    pactl set-default-sink live || { echo "live: no null sink"; cat "$work"/*.log; return 1; }
  fi
  return 0
}

# The PipeWire daemon with a null sink from its configuration, in the private folder.
rig_pipewire() {
  local work=$1
  mkdir -p "$runtime/config/pipewire/pipewire.conf.d" "$runtime/config/pipewire/pipewire-pulse.conf.d"
  cat >"$runtime/config/pipewire/pipewire.conf.d/live-sink.conf" <<CONF
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = live node.description = "Live test sink"
             media.class = Audio/Sink audio.position = [ FL FR ] monitor.channel-volumes = true } } ]
CONF
  cat >"$runtime/config/pipewire/pipewire-pulse.conf.d/live-socket.conf" <<CONF
pulse.properties = { server.address = [ "unix:$runtime/native" ] }
CONF
  export XDG_CONFIG_HOME=$runtime/config DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus
  start dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile 2>"$work/dbus.log"
  for _ in $(seq 50); do [ -S "$runtime/bus" ] && break; sleep 0.1; done
  HOME=$runtime start pipewire 2>"$work/pipewire.log"
  for _ in $(seq 50); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.1; done
  HOME=$runtime start wireplumber 2>"$work/wireplumber.log"
  server=(pipewire-pulse)
  HOME=$runtime start "${server[@]}" 2>"$work/pipewire-pulse.log"
  pulse=${pids[-1]}
}

# rig_quantum N|default: PipeWire's quantum forced to N frames, or left to the server.
rig_quantum() {
  pw-metadata -n settings 0 clock.force-quantum "$([ "$1" = default ] && echo 0 || echo "$1")" >/dev/null
}
