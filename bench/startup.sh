#!/bin/sh
# Times the player's start and close under Xvfb on a private session bus,
# five runs each, and prints the medians (and every run):
# - the first presented frame with no file and with an MP3 (the window's
#   first frame), and the first picture of a 1080p H.264 file (the first
#   frame showing the test card's green bar), from the process's start;
# - the media controls' name on the bus, from the process's start;
# - the end of the process after a quit request (SIGTERM, which closes the
#   window as its close button does), made 1.5 s after the start while the
#   file plays.
# The frames are seen by bench/startup_probe.c, loaded with LD_PRELOAD, which
# notes when SDL_UpdateWindowSurface first shows the wanted picture. Sound
# goes to ALSA's null device through an .asoundrc in a temporary HOME.
# Usage: bench/startup.sh [BUILD_DIR] (default build/release: an optimised
# build without the sanitizers). The media files are made with ffmpeg into a
# temporary folder that is removed afterwards.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
solvane=$build/solvane
[ -x "$solvane" ] || { echo "startup.sh: no $solvane" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# shellcheck disable=SC2046
cc -O2 -shared -fPIC $(pkg-config --cflags sdl2) -o "$work/probe.so" "$root/bench/startup_probe.c"
ff -f lavfi -i "sine=f=440:d=10:r=44100" -ac 2 -c:a libmp3lame -b:a 192k "$work/tone.mp3"
# SMPTE bars with noise, so every frame costs what a real picture costs.
ff -f lavfi -i "smptehdbars=s=1920x1080:r=30:d=10,noise=alls=6:allf=t" -pix_fmt yuv420p \
  -c:v libx264 -preset veryfast -crf 23 -profile:v high -g 60 -bf 2 "$work/bars-1080p.mp4"
mkdir -p "$work/home"
printf 'pcm.!default { type null }\n' >"$work/home/.asoundrc"

exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- python3 - "$solvane" "$work" <<'EOF'
import os
import queue
import signal
import statistics
import subprocess
import sys
import threading
import time

solvane, work = sys.argv[1:3]
runs = 5
bus_name = "org.mpris.MediaPlayer2.org.solvane.Solvane"
env = dict(os.environ, HOME=os.path.join(work, "home"), LD_PRELOAD=os.path.join(work, "probe.so"))
for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME"):
    env.pop(name, None)

# The bus's own announcement of the name, stamped by dbus-monitor in wall-clock time.
owned = queue.Queue()
monitor = subprocess.Popen(["dbus-monitor", "--session",
                            f"type='signal',member='NameOwnerChanged',arg0='{bus_name}'"],
                           stdout=subprocess.PIPE, text=True)


def watch():
    stamp, strings = None, []
    for line in monitor.stdout:
        line = line.strip()
        if line.startswith("signal time="):
            stamp, strings = float(line.split()[1].split("=")[1]), []
        elif line.startswith("string ") and stamp is not None:
            strings.append(line[8:-1])
            if len(strings) == 3 and strings[2]:
                owned.put(stamp)


threading.Thread(target=watch, daemon=True).start()
time.sleep(0.5)


def one_run(files, green):
    """(first frame s, name on the bus s, quit to end s) of one start."""
    out = os.path.join(work, "probe.txt")
    if os.path.exists(out):
        os.remove(out)
    # Every run starts the file from its beginning: no resume position, no stored queue.
    data = os.path.join(work, "data")
    for name in os.listdir(data) if os.path.isdir(data) else []:
        if name.startswith(("resume%3a", "session%2fposition", "library%2fqueue")):
            os.remove(os.path.join(data, name))
    while not owned.empty():
        owned.get()
    run_env = dict(env, SLX_PROBE_OUT=out, SLX_PROBE_GREEN="1" if green else "0")
    wall = time.time()
    start = time.monotonic_ns()
    process = subprocess.Popen([solvane, "--data-dir", data, "--window", "1280x720"] + files,
                               env=run_env, stderr=subprocess.DEVNULL)
    while not os.path.exists(out) and time.monotonic_ns() - start < 20e9:
        time.sleep(0.001)
    time.sleep(0.01)
    first = (int(open(out).read()) - start) / 1e9 if os.path.exists(out) else float("nan")
    try:
        name = owned.get(timeout=10) - wall
    except queue.Empty:
        name = float("nan")
    time.sleep(max(0.0, 1.5 - (time.monotonic_ns() - start) / 1e9))
    asked = time.monotonic_ns()
    process.send_signal(signal.SIGTERM)
    process.wait()
    return first, name, (time.monotonic_ns() - asked) / 1e9


def ms(values):
    return f"{statistics.median(values) * 1000:7.1f} ms   (" + " ".join(f"{v * 1000:.0f}" for v in values) + ")"


cases = (("no file", [], False), ("MP3", [os.path.join(work, "tone.mp3")], False),
         ("1080p H.264", [os.path.join(work, "bars-1080p.mp4")], True))
results = {}
for label, files, green in cases:
    one_run(files, green)  # the data folder and the system's caches are warm after it
    results[label] = [one_run(files, green) for _ in range(runs)]

print(f"medians of {runs} runs (each run in ms)")
for label, _, green in cases:
    what = "first picture" if green else "first frame"
    print(f"{what + ', ' + label + ':':34} {ms([r[0] for r in results[label]])}")
print(f"{'media controls on the bus:':34} {ms([r[1] for label in results for r in results[label]])}")
for label, _, _ in cases:
    print(f"{'quit to end, ' + label + ':':34} {ms([r[2] for r in results[label]])}")
monitor.terminate()
EOF
