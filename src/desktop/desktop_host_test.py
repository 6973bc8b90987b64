#!/usr/bin/env python3
"""End-to-end checks of what the running program shows the desktop: the
window's title and class as X11 reads them, no disk syncs on the main
thread, the report written through links and descriptor paths, and on a
private session bus the media controls' cover links and SetPosition.

Usage: desktop_host_test.py GROUP SOLVANE TESTDATA
GROUP is "window" (under Xvfb, read with xwininfo and xprop, and a click
with xdotool where the pointer rested when the window opened), "syncs" (under
strace), "report" or "bus" (under dbus-run-session)."""

import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import wave

GROUP, SOLVANE, TESTDATA = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
BUS_NAME = "org.mpris.MediaPlayer2.org.solvane.Solvane"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def write_tone(path, seconds):
    """A 440 Hz tone, 48,000 Hz mono, 16-bit."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<h", round(8192 * math.sin(2 * math.pi * 440 * n / 48000)))
                               for n in range(48000 * seconds)))


def environment(home, display="dummy"):
    env = dict(os.environ)
    env["HOME"] = home
    for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME"):
        env.pop(name, None)
    if display == "dummy":
        env.pop("DISPLAY", None)
        env["SDL_VIDEODRIVER"] = "dummy"
    return env


def rerun_inside(wrapper, group):
    """Runs this script's `group` again inside `wrapper` (a display or a bus)."""
    done = subprocess.run(wrapper + [sys.executable, __file__, group, SOLVANE, TESTDATA], timeout=300)
    check(done.returncode == 0, f"{group}: failed")


# --- the window as X11 shows it ----------------------------------------------

def solvane_windows():
    """Ids of the top-level windows whose class is the program's."""
    listed = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return [line.split()[0] for line in listed.splitlines() if '"org.solvane.Solvane")' in line]


def window_property(window, name):
    """A text property's bytes, read as a list of byte values so no locale
    conversion stands between the server and the check; None when unset."""
    out = subprocess.run(["xprop", "-id", window, "-f", name, "8c", name], capture_output=True, text=True).stdout
    match = re.match(r"[^=]*= (.*)$", out.strip())
    if not match:
        return None
    return bytes(int(v) for v in match.group(1).split(", "))


def group_window_on_display():
    t = tempfile.mkdtemp(prefix="slx-desktop-host-")
    tone = os.path.join(t, "tone.wav")
    write_tone(tone, 4)
    cjk = os.path.join(t, "夜の曲.wav")
    shutil.copy(tone, cjk)
    env = environment(t, "x11")
    # The plain C locale too: titles must not depend on the user's setting.
    env.pop("LC_ALL", None)
    env.pop("LC_CTYPE", None)
    for lang, files, title in (("C.UTF-8", [], "Solvane"), ("C.UTF-8", [tone], "tone.wav — Solvane"),
                               ("C.UTF-8", [cjk], "夜の曲.wav — Solvane"), ("C", [cjk], "夜の曲.wav — Solvane")):
        env["LANG"] = lang
        process = subprocess.Popen([SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", os.path.join(t, "data"),
                                    "--window", "640x360", "--exit-after", "30"] + files, env=env,
                                   stderr=subprocess.PIPE)
        name, wm_name, wm_class = None, None, None
        # A sanitizer build on a busy machine can take seconds to map its
        # window; the loop ends as soon as the title is there.
        deadline = time.monotonic() + 25
        while time.monotonic() < deadline and process.poll() is None:
            windows = solvane_windows()
            if windows:
                name = window_property(windows[0], "_NET_WM_NAME")
                wm_class = window_property(windows[0], "WM_CLASS")
                if name == title.encode():
                    break
            time.sleep(0.1)
        exited = process.poll()
        process.kill()
        _, err = process.communicate()
        what = f"title {title!r} under LANG={lang}"
        if name != title.encode():
            # Say why the window never showed its title: the program may have ended.
            print(f"{what}: the program {'ended with ' + str(exited) if exited is not None else 'was still running'}",
                  err.decode(errors="replace")[-2000:], sep="\n")
        check(name == title.encode(), f"{what}: _NET_WM_NAME is {name!r}")
        check(wm_class == b"solvane\0org.solvane.Solvane\0", f"{what}: WM_CLASS is {wm_class!r}")
    shutil.rmtree(t)
    click_where_the_pointer_rests()


# The middle of the rail's Settings button in a 1280 × 720 window.
SETTINGS_720 = (118, 560)


def click_where_the_pointer_rests():
    """A second start (no first-run offer) in a window as large as the screen,
    which opens under a pointer resting on the rail's Settings: one click
    there, with no motion before it, opens Settings. The screenshot at the
    end shows it; SLX_KEEP_SHOTS=DIR keeps it there."""
    t = tempfile.mkdtemp(prefix="slx-desktop-host-")
    data, report, shot = os.path.join(t, "data"), os.path.join(t, "report.json"), os.path.join(t, "shot.png")
    first = subprocess.run([SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", data, "--exit-after", "0.5"],
                           env=environment(t), capture_output=True, timeout=120)
    check(first.returncode == 0, f"first start: {first.returncode} {first.stderr!r}")
    env = environment(t, "x11")
    dialog = None
    # The click must come once the first frames have laid the rail out: a
    # busy machine gets longer.
    for settle in (0.5, 1.0, 2.0, 4.0):
        subprocess.run(["xdotool", "mousemove", str(SETTINGS_720[0]), str(SETTINGS_720[1])], env=env, check=True)
        for stale in (report, shot):
            if os.path.exists(stale):
                os.remove(stale)
        process = subprocess.Popen([SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", data, "--window",
                                    "1280x720", "--exit-after", "60", "--report", report, "--screenshot", shot],
                                   env=env, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 25
        while time.monotonic() < deadline and process.poll() is None and not solvane_windows():
            time.sleep(0.1)
        time.sleep(settle)
        subprocess.run(["xdotool", "click", "1"], env=env, check=True)
        time.sleep(settle)
        process.terminate()
        _, err = process.communicate(timeout=60)
        if os.path.exists(report):
            with open(report, "rb") as f:
                dialog = json.loads(f.read().decode("utf-8")).get("dialog")
        if dialog == "Settings":
            break
    check(process.returncode == 0 and err == b"", f"click on Settings: {process.returncode} {err!r}")
    check(dialog == "Settings", f"click on Settings: the dialog is {dialog!r}")
    keep = os.environ.get("SLX_KEEP_SHOTS")
    if keep and os.path.exists(shot):
        shutil.copy(shot, os.path.join(keep, "click-where-the-pointer-rests.png"))
    shutil.rmtree(t)


# --- no disk syncs on the main thread ----------------------------------------------

def group_syncs():
    t = tempfile.mkdtemp(prefix="slx-desktop-host-")
    tone = os.path.join(t, "tone.wav")
    write_tone(tone, 8)
    data = os.path.join(t, "data")
    trace = os.path.join(t, "trace.txt")
    # Playing for 6 s stores the position once on the way and everything at the close.
    done = subprocess.run(["strace", "-f", "-qq", "-e", "signal=none", "-e", "trace=execve,fdatasync,fsync",
                           "-o", trace, SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", data,
                           "--exit-after", "6", tone], env=dict(environment(t), ASAN_OPTIONS="detect_leaks=0"),
                          capture_output=True, timeout=120)
    check(done.returncode == 0, f"syncs: status {done.returncode} {done.stderr!r}")
    with open(trace) as f:
        lines = f.read().splitlines()
    main = next((line.split()[0] for line in lines if " execve(" in line and line.endswith("= 0")), None)
    syncs = {}
    for line in lines:
        fields = line.split(None, 1)
        if len(fields) == 2 and re.match(r"f(data)?sync\(", fields[1]):
            syncs[fields[0]] = syncs.get(fields[0], 0) + 1
    check(main is not None, "syncs: the program's start is not in the trace")
    check(syncs.get(main, 0) == 0, f"syncs: {syncs.get(main, 0)} on the main thread (by thread: {syncs})")
    stored = sorted(os.listdir(data)) if os.path.isdir(data) else []
    for item in ("desktop%2fwindow.bin", "session%2fposition.bin", "library%2fqueue.bin"):
        check(item in stored, f"syncs: {item} was not stored: {stored}")
    shutil.rmtree(t)


# --- the report through links and descriptors ------------------------------------------

def group_report():
    t = tempfile.mkdtemp(prefix="slx-desktop-host-")
    env = environment(t)
    base = [SOLVANE, "--no-audio", "--no-media-keys", "--data-dir", os.path.join(t, "data"), "--exit-after", "0.3"]

    target = os.path.join(t, "target.json")
    link = os.path.join(t, "link.json")
    os.symlink(target, link)
    done = subprocess.run(base + ["--report", link], env=env, capture_output=True, timeout=60)
    check(done.returncode == 0 and done.stderr == b"", f"report link: {done.returncode} {done.stderr!r}")
    check(os.path.islink(link), "report link: the link was replaced")
    check(os.path.exists(target) and json.load(open(target))["state"] == "Idle", "report link: nothing in its target")

    # A descriptor path (not /dev/stdout: a program that replaced the named
    # file would replace that link for the whole machine).
    into = os.path.join(t, "into.json")
    with open(into, "w") as f:
        done = subprocess.run(base + ["--report", f"/dev/fd/{f.fileno()}"], env=env, capture_output=True,
                              pass_fds=[f.fileno()], timeout=60)
    check(done.returncode == 0 and done.stderr == b"", f"report on a descriptor: {done.returncode} {done.stderr!r}")
    with open(into) as f:
        check(f.read().startswith('{\n  "version": '), "report on a descriptor: nothing written")
    shutil.rmtree(t)


# --- the media controls on a private bus -----------------------------------------------

def with_cover(flac, picture, out):
    """A copy of `flac` with `picture` (PNG) as its front cover, placed right after STREAMINFO."""
    with open(flac, "rb") as f:
        data = f.read()
    with open(picture, "rb") as f:
        png = f.read()
    assert data[:4] == b"fLaC" and data[4] & 0x7F == 0
    info_length = int.from_bytes(data[5:8], "big")
    last = data[4] & 0x80
    mime = b"image/png"
    body = (struct.pack(">II", 3, len(mime)) + mime + struct.pack(">I", 0) + struct.pack(">IIIII", 8, 8, 24, 0, len(png))
            + png)
    picture_block = bytes([last | 6]) + len(body).to_bytes(3, "big") + body
    with open(out, "wb") as f:
        f.write(data[:4] + bytes([0]) + data[5:8 + info_length] + picture_block + data[8 + info_length:])


def bus_call(method, *args):
    return subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={BUS_NAME}", "/org/mpris/MediaPlayer2",
                           method] + list(args), capture_output=True, text=True, timeout=10)


def player_property(name):
    return bus_call("org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player", f"string:{name}").stdout


def metadata_when_ready():
    """The published metadata (track id and cover link) once a cover is shown."""
    for _ in range(100):
        out = player_property("Metadata")
        art = re.search(r'"mpris:artUrl"\s+variant\s+string "([^"]*)"', out)
        track = re.search(r'"mpris:trackid"\s+variant\s+object path "([^"]*)"', out)
        if art and track:
            return track.group(1), art.group(1)
        time.sleep(0.1)
    return None, None


def position_s():
    match = re.search(r"int64 (-?\d+)", player_property("Position"))
    return int(match.group(1)) / 1e6 if match else None


def group_bus_on_bus():
    t = tempfile.mkdtemp(prefix="slx-desktop-host-")
    song = os.path.join(t, "song.flac")
    with_cover(os.path.join(TESTDATA, "app", "long.flac"), os.path.join(TESTDATA, "tags", "cover.png"), song)
    env = environment(t)

    # The cover link names a real file in the data folder, whether that was
    # given empty (the current folder) or relative to it.
    for data_dir, folder in (("", t), ("reldata", os.path.join(t, "reldata"))):
        process = subprocess.Popen([SOLVANE, "--no-audio", "--data-dir", data_dir, "--exit-after", "20", song],
                                   cwd=t, env=env, stderr=subprocess.PIPE)
        track, art = metadata_when_ready()
        what = f"--data-dir {data_dir!r}"
        check(art is not None, f"{what}: no cover link published")
        if art:
            path = urllib.parse.unquote(urllib.parse.urlparse(art).path)
            check(art.startswith("file:///") and os.path.dirname(path) == os.path.join(folder, "cache"),
                  f"{what}: cover link {art}")
            check(os.path.isfile(path), f"{what}: {art} names no file")

        if data_dir == "reldata" and track:
            # SetPosition: only for the shown track, only within its length (30 s).
            stale = re.sub(r"\d+$", lambda m: str(int(m.group(0)) + 7), track)
            for track_id, seconds, seeks in ((stale, 20, False), ("/org/mpris/MediaPlayer2/TrackList/NoTrack", 20, False),
                                             (track, -7, False), (track, 999, False), (track, 20, True)):
                before = position_s()
                reply = bus_call("org.mpris.MediaPlayer2.Player.SetPosition", f"objpath:{track_id}",
                                 f"int64:{seconds * 1000000}")
                check(reply.returncode == 0, f"SetPosition {track_id} {seconds}: {reply.stderr}")
                asked = time.monotonic()
                # A seek shows within a few frames; an ignored call leaves the
                # position running on at the playing speed.
                while seeks and time.monotonic() - asked < 5 and (position_s() or 0) < 19.5:
                    time.sleep(0.05)
                if not seeks:
                    time.sleep(0.5)
                after = position_s()
                ran = time.monotonic() - asked
                moved = before is not None and after is not None and abs(after - before - ran) > 1.5
                check(moved == seeks and (not seeks or after >= 19.5),
                      f"SetPosition {track_id} {seconds} s: position {before} -> {after}")
        process.terminate()
        _, err = process.communicate(timeout=30)
        check(process.returncode == 0 and err == b"", f"{what}: {process.returncode} {err!r}")
    shutil.rmtree(t)


GROUPS = {
    "window": lambda: rerun_inside(["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)), "private_xvfb.sh"), "1280x720x24"],
                                     "window-on-display"),
    "window-on-display": group_window_on_display,
    "syncs": group_syncs,
    "report": group_report,
    "bus": lambda: rerun_inside(["dbus-run-session", "--"], "bus-on-bus"),
    "bus-on-bus": group_bus_on_bus,
}
GROUPS[GROUP]()
if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("all checks passed")
