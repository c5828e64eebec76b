# Sourced (bash): a private, headless PipeWire with its PulseAudio service, as a private
# PulseAudio does with the same devices: the default sink "speaker" (a null sink, 48000 Hz stereo, recordable as
# speaker.monitor), the null sink "micfeed" (48000 Hz mono) and the default source "mic"
# (48000 Hz mono), which hears in real time what is played into micfeed.
#
#   source tests/cli/lib/pipewire.sh; pw_up || exit 1; ...; pw_down
#
# For the tests of the real devices, PW_DIR is laid out as pulse.sh's server folder too (its
# pulse.sock, cookie, client.conf and runtime), so that VOICE_TEST_PULSE=$PW_DIR points them at
# PipeWire instead of a private PulseAudio (./run test does so for a second pass); pulse_use
# then also exports PIPEWIRE_RUNTIME_DIR, for SDL2's own PipeWire driver.
#
# pw_up starts pipewire, wireplumber and pipewire-pulse as this user (root works) with their own
# runtime, config and state folders under PW_DIR, no session or system D-Bus and no sound card,
# and exports for the clients:
#   PULSE_SERVER=unix:$PW_DIR/run/pulse/native   pactl, paplay, parec, SDL2's pulseaudio driver
#   PULSE_COOKIE, PULSE_CLIENTCONFIG (autospawn = no), PULSE_RUNTIME_PATH   all under PW_DIR
#   PIPEWIRE_RUNTIME_DIR=$PW_DIR/run              pw-cli, pw-link, SDL2's pipewire driver
#   SDL_AUDIODRIVER=pulseaudio                    (set SDL_AUDIODRIVER=pipewire to try the other)
# pw_down stops exactly the processes pw_up started (TERM, up to 5 s, then KILL), waits for
# them, removes PW_DIR and unsets those variables.
# Needs: apt-get install pipewire pipewire-pulse wireplumber pipewire-bin pulseaudio-utils
# (Debian 12: PipeWire 0.3.65, WirePlumber 0.4.13). Settings, read by pw_up:
#   PW_BASE (default $TMPDIR or /tmp): where PW_DIR is made; the socket path must stay < 108 bytes
#   PW_CHANNELMIX_NORMALIZE (default true): pulse clients' down-mix at PulseAudio's level; false
#     is the desktop default, where a mono recording of speaker.monitor comes out 3 dB louder
# Logs: $PW_DIR/{pipewire,wireplumber,pipewire-pulse}.log (warnings and errors only).

PW_BASE=${PW_BASE:-${TMPDIR:-/tmp}}
PW_DIR=
PW_PIDS=()

pw_say() { printf 'pw: %s\n' "$*" >&2; }

# Whether PID still runs (a zombie counts as gone).
pw_alive() {
    local s
    s=$(sed -E 's/^.*\) ([A-Z]).*$/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$s" ] && [ "$s" != Z ]
}

# The daemons' environment: only our folders, no D-Bus (a socket that does not exist, so that
# libdbus neither finds a real session bus nor autolaunches one), no X display.
pw_daemon() {  # log program args...
    local log=$1; shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u PIPEWIRE_REMOTE -u PIPEWIRE_RUNTIME_DIR \
        XDG_RUNTIME_DIR="$PW_DIR/run" XDG_CONFIG_HOME="$PW_DIR/home/config" \
        XDG_STATE_HOME="$PW_DIR/home/state" XDG_DATA_HOME="$PW_DIR/home/data" HOME="$PW_DIR/home" \
        PIPEWIRE_CONFIG_DIR="$PW_DIR/pipewire" WIREPLUMBER_CONFIG_DIR="$PW_DIR/wireplumber" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$PW_DIR/no-session-bus" \
        "$@" </dev/null >>"$PW_DIR/$log" 2>&1 &
    PW_PIDS+=($!)
}

pw_write_config() {
    local d=$PW_DIR
    mkdir -p "$d/pipewire" "$d/wireplumber" "$d/home/config" "$d/home/state" "$d/home/data" \
        "$d/client" || return 1
    mkdir -p -m 700 "$d/run" && mkdir -p "$d/run/pulse" || return 1
    # The daemon: the Debian pipewire.conf less the portal (session D-Bus), the X11 bell and the
    # camera, Bluetooth, JACK, Vulkan and AVB plugins. No card: each null sink drives the graph
    # on its own timer while it is in use (the Dummy-Driver is the fallback). module-rt gives
    # the data threads SCHED_FIFO 88 and nice -11 as root (drop its line to run unprivileged).
    cat >"$d/pipewire/pipewire.conf" <<'EOF'
context.properties = {
    link.max-buffers          = 16
    core.daemon               = true
    core.name                 = pipewire-0
    default.clock.rate        = 48000
    default.clock.min-quantum = 16
    log.level                 = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Freewheel-Driver
               priority.driver = 19000 node.group = pipewire.freewheel node.freewheel = true } }
]
EOF
    # The PulseAudio service, listening only on our socket (its folder must exist first).
    cat >"$d/pipewire/pipewire-pulse.conf" <<EOF
context.properties = {
    log.level = 2
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-protocol-pulse args = { } }
]
# PulseAudio's down-mix averages (a mono recording of a stereo monitor keeps the level); PipeWire's
# by default gives 0.707 L + 0.707 R, 3 dB more. true = PulseAudio's levels (the desktop's: false).
stream.properties = {
    channelmix.normalize = ${PW_CHANNELMIX_NORMALIZE:-true}
}
pulse.properties = {
    server.address = [ "unix:$d/run/pulse/native" ]
}
EOF
    # The session manager links streams to devices and applies the defaults: WirePlumber's own
    # Lua config, less ALSA, V4L2, libcamera, Bluetooth (system D-Bus), the Flatpak portal
    # (session D-Bus), the saved defaults and stream targets (each run starts clean).
    cp -r /usr/share/wireplumber/main.lua.d /usr/share/wireplumber/policy.lua.d \
        "$d/wireplumber/" || return 1
    cat >"$d/wireplumber/wireplumber.conf" <<'EOF'
context.properties = {
  log.level = 2
  wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.*       = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-client-device }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-session-manager }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = main.lua, type = config/lua }
  { name = policy.lua, type = config/lua }
]
EOF
    cat >"$d/wireplumber/main.lua.d/60-private-ci.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
device_defaults.properties["use-persistent-storage"] = false
device_defaults.properties["auto-echo-cancel"] = false
stream_defaults.enabled = false
EOF
    printf 'autospawn = no\n' >"$d/client/client.conf"
}

pw_up() {
    local t0 i d ok=
    if [ -n "$PW_DIR" ]; then pw_say "already up in $PW_DIR"; return 1; fi
    for i in pipewire pipewire-pulse wireplumber pactl pw-link; do
        command -v "$i" >/dev/null || { pw_say "$i is missing"; return 1; }
    done
    t0=$(date +%s%N)
    mkdir -p "$PW_BASE" && PW_DIR=$(mktemp -d "$PW_BASE/pw.XXXXXX") || return 1
    pw_write_config || { pw_say "cannot write the config in $PW_DIR"; pw_down; return 1; }
    d=$PW_DIR

    pw_daemon pipewire.log pipewire
    for i in $(seq 250); do
        [ -S "$d/run/pipewire-0" ] && break
        pw_alive "${PW_PIDS[0]}" || break
        sleep 0.02
    done
    [ -S "$d/run/pipewire-0" ] || { pw_say "pipewire did not start:"; cat "$d/pipewire.log" >&2; pw_down; return 1; }
    pw_daemon wireplumber.log wireplumber
    pw_daemon pipewire-pulse.log pipewire-pulse

    export PULSE_SERVER=unix:$d/run/pulse/native PULSE_COOKIE=$d/client/cookie
    export PULSE_CLIENTCONFIG=$d/client/client.conf PULSE_RUNTIME_PATH=$d/client
    export PIPEWIRE_RUNTIME_DIR=$d/run SDL_AUDIODRIVER=pulseaudio
    for i in $(seq 250); do
        timeout 2 pactl info >/dev/null 2>&1 && { ok=1; break; }
        pw_alive "${PW_PIDS[2]}" || break
        sleep 0.02
    done
    [ -n "$ok" ] || { pw_say "pipewire-pulse did not answer:"; cat "$d"/*.log >&2; pw_down; return 1; }

    pactl load-module module-null-sink sink_name=speaker rate=48000 channels=2 \
        sink_properties=device.description=speaker >/dev/null &&
        pactl load-module module-null-sink sink_name=micfeed rate=48000 channels=1 \
            sink_properties=device.description=micfeed >/dev/null &&
        pactl load-module module-remap-source source_name=mic master=micfeed.monitor channels=1 \
            source_properties=device.description=mic >/dev/null &&
        pactl set-default-sink speaker && pactl set-default-source mic ||
        { pw_say "could not make the devices"; cat "$d"/*.log >&2; pw_down; return 1; }

    # WirePlumber applies the defaults and links mic's loopback to micfeed's monitor a moment
    # later: wait for both, so that the first client already finds them. No keep-alive
    # recorders as a private PulseAudio needs: these null sinks lose nothing when they resume (WirePlumber
    # suspends them after 5 s idle; a word played 8 s later was recorded whole).
    ok=
    for i in $(seq 250); do
        if pactl info 2>/dev/null | grep -qx 'Default Sink: speaker' &&
            pactl info 2>/dev/null | grep -qx 'Default Source: mic' &&
            pw-link -l 2>/dev/null | grep -A1 -x 'micfeed:monitor_MONO' | grep -q 'input\.mic:'; then
            ok=1; break
        fi
        sleep 0.02
    done
    [ -n "$ok" ] || { pw_say "the defaults or mic's link did not appear:"; cat "$d"/*.log >&2; pw_down; return 1; }
    # The layout of pulse.sh's server folder, for need_pulse and pulse_use.
    ln -s "$d/run/pulse/native" "$d/pulse.sock" && cp "$d/client/client.conf" "$d/client.conf" &&
        mkdir -p -m 700 "$d/runtime" && printf '%s\n' "${PW_PIDS[@]}" >"$d/pids" ||
        { pw_say "could not lay out $d"; pw_down; return 1; }
    PW_UP_MS=$((($(date +%s%N) - t0) / 1000000))
}

pw_down() {
    local p i traps
    traps=$(trap -p INT TERM)
    trap '' INT TERM
    # Reverse order: pipewire-pulse and wireplumber, then the daemon they are clients of.
    for ((i = ${#PW_PIDS[@]} - 1; i >= 0; i--)); do
        p=${PW_PIDS[$i]}
        kill "$p" 2>/dev/null || true
        for _ in $(seq 50); do pw_alive "$p" || break; sleep 0.1; done
        if pw_alive "$p"; then
            pw_say "process $p did not end on TERM; killing it"
            kill -9 "$p" 2>/dev/null || true
        fi
        wait "$p" 2>/dev/null || true
    done
    PW_PIDS=()
    if [ -n "$PW_DIR" ]; then rm -rf "$PW_DIR"; fi
    PW_DIR=
    unset PULSE_SERVER PULSE_COOKIE PULSE_CLIENTCONFIG PULSE_RUNTIME_PATH PIPEWIRE_RUNTIME_DIR SDL_AUDIODRIVER
    trap - INT TERM
    eval "$traps"
    return 0
}
