#!/usr/bin/env python3
"""Measures the live program's display over a whole show, as a new user would run it.

Starts its own Xvfb (1920 x 1080 by default) on a free display, runs the real program
from the build directory (its default window, its default audio device), and prints:
presents per second in every scene, the show's length against its music's, and the
processor time of every thread and of the whole process. The presents and the music's
start are timed by a probe loaded into the program (present_probe.c, built beside the
benchmarks); the scenes' times come from a capture of the same data set.

Usage: bench/live/measure_display.py [--build build/release] [--screen 1920x1080x24]
                                     [--runs N] [--env NAME=VALUE ...]
"""

import argparse
import csv
import os
import resource
import select
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def start_xvfb(screen):
    """Xvfb on a display it picks itself; returns (process, ':N')."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        # No lock file and only the abstract local socket: nothing is left in /tmp.
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolock", "-nolisten", "tcp",
         "-nolisten", "unix"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            xvfb.kill()
            sys.exit("Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb ended at start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def show_timeline(build, scratch):
    """(seconds, code) of every synchronisation command, from a capture at 1 frame a second."""
    out = os.path.join(scratch, "capture")
    subprocess.run([os.path.join(build, "tools/capture/vantrelle-capture"), "--quiet", "--fps", "1", "--output", out],
                   cwd=build, check=True)
    with open(os.path.join(out, "timeline.csv")) as f:
        rows = list(csv.reader(f))[1:]
    return [(float(r[0]), int(r[3])) for r in rows]


def thread_times(pid):
    """{tid: (name, processor seconds)} of the process's threads now."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return result
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        result[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / TICKS)
    return result


def run_once(build, probe, display, extra_env, scratch, index):
    log = os.path.join(scratch, f"probe-{index}.csv")
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=probe, VANTRELLE_PROBE_LOG=log)
    env.update(extra_env)
    started = time.monotonic()
    program = subprocess.Popen([os.path.join(build, "src/driver/vantrelle")], cwd=build, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    threads = {}
    while program.poll() is None:
        for tid, value in thread_times(program.pid).items():
            threads[tid] = value
        time.sleep(0.25)
    # poll() reaped the child: its whole use of the processor is in resource.getrusage.
    out, err = program.communicate()
    wall = time.monotonic() - started
    return program.returncode, out.decode(), err.decode(), wall, threads, log


def read_probe(log):
    presents, music_start, exit_at, frames = [], 0, 0, 0
    with open(log) as f:
        for row in csv.reader(f):
            if row[0] == "present":
                presents.append(int(row[1]) / 1e9)
            elif row[0] == "music":
                music_start, frames = int(row[1]) / 1e9, int(row[2])
            elif row[0] == "exit":
                exit_at = int(row[1]) / 1e9
    return presents, music_start, exit_at, frames


def report(timeline, presents, music_start, exit_at, wall, threads, process_seconds):
    show = exit_at - music_start
    music = timeline[-1][0]
    print(f"show length {show:.2f} s (music {music:.2f} s, {100 * (show - music) / music:+.2f} %)")
    print(f"{'code':>5} {'from s':>8} {'to s':>8} {'presents':>9} {'per s':>7} {'longest gap ms':>15}")
    lowest = None
    times = [t - music_start for t in presents]
    for (start, code), (end, _) in zip(timeline, timeline[1:]):
        # A margin at each end keeps presents of the scenes either side out; the rate
        # is that of the presents between the first and the last inside.
        inside = [t for t in times if start + 0.1 <= t < end - 0.1]
        if len(inside) < 2:
            print(f"{code:>5} {start:>8.2f} {end:>8.2f} {len(inside):>9}       -  (holds the display)")
            continue
        rate = (len(inside) - 1) / (inside[-1] - inside[0])
        gap = max(b - a for a, b in zip(inside, inside[1:]))
        print(f"{code:>5} {start:>8.2f} {end:>8.2f} {len(inside):>9} {rate:>7.2f} {1000 * gap:>15.1f}")
        lowest = rate if lowest is None else min(lowest, rate)
    print(f"lowest presents per second in a scene that presents: {lowest:.2f}")
    print(f"processor time over the run ({wall:.1f} s), % of one core:")
    for tid, (name, seconds) in sorted(threads.items()):
        if seconds > 0:
            print(f"  {name:<16} {tid:>8} {100 * seconds / wall:6.2f} %")
    # Threads seen that used no measurable time: most are the renderer probe's, which
    # live for a moment at start-up, when a poll happens to see them.
    print(f"  threads that used none: {sum(1 for _, s in threads.values() if s == 0)}")
    print(f"  whole process {100 * process_seconds / wall:.2f} % ({process_seconds:.2f} s)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--screen", default="1920x1080x24")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program, e.g. SDL_AUDIODRIVER=dummy")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    probe = os.path.join(build, "bench/live/libvantrelle_present_probe.so")
    for needed in (probe, os.path.join(build, "src/driver/vantrelle"), os.path.join(build, "data/tqx_.xm")):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build the release preset first")
    extra_env = dict(e.split("=", 1) for e in args.env)

    with tempfile.TemporaryDirectory(prefix="vantrelle-measure-") as scratch:
        timeline = show_timeline(build, scratch)
        xvfb, display = start_xvfb(args.screen)
        try:
            for index in range(args.runs):
                before = resource.getrusage(resource.RUSAGE_CHILDREN)
                code, out, err, wall, threads, log = run_once(build, probe, display, extra_env, scratch, index)
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                process_seconds = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
                print(f"== run {index + 1} on {display} ({args.screen}), exit code {code}")
                if out:
                    print("standard output:", out.rstrip())
                if err:
                    print("standard error:", err.rstrip())
                presents, music_start, exit_at, _ = read_probe(log)
                report(timeline, presents, music_start, exit_at, wall, threads, process_seconds)
        finally:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
