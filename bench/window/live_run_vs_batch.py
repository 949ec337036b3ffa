#!/usr/bin/env python3
"""The window program's live run against zephos-batch on one thread, timed from outside.

Each window program runs on a virtual X server of its own (Xvfb, MIT-SHM as a local server
offers it) and is driven as a user drives it: Alt+M P opens Parameters, the ion count is typed
into its third field and Enter starts the run. The run is timed on the program's main thread,
which does the whole run: from the first sample after Enter in which that thread is busy to the
last sample before it falls idle, sampled every half millisecond from
/proc/PID/task/PID/schedstat, whose first field is the thread's time on a CPU in ns (also
reported). zephos-batch --threads 1 runs the same default parameters (Ga at 30 kV into Si, 2.34
g/cc, tilt 0) on the window program's own stream; it is timed as a whole process, start-up and
table preparation included, as the window's run includes its own. The window program draws the
tracks on a second thread of its own, so besides its main thread's time the CPU time of all its
threads over the same span is reported ("window all"), from /proc/PID/stat.

The window's run takes its seed from the clock (the program reads no command line), so the two
sides of a pair follow different ions of the same beam; at 10000 ions the work differs by well
under one per cent between seeds, which the reported spread shows.

With --window-b and --batch-b a second pair of programs (a newer build, say) runs too; every
round then times A's window, A's batch, B's window and B's batch in an order shuffled afresh,
and the ratios of each round are taken within it.

Usage:
  live_run_vs_batch.py --window zephos32 --batch zephos-batch --data DATA_DIR
                       [--window-b zephos32 --batch-b zephos-batch] [--rounds 8] [--ions 10000]
Needs Xvfb and xdotool.
"""
import argparse
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TITLE = "^Ion Scattering Monte Carlo Simulation$"
SAMPLE_S = 0.0005
# The thread counts as idle once it has gained less than this share of the wall time for IDLE_S.
BUSY_SHARE = 0.5
IDLE_S = 0.25


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    text = b""
    deadline = time.monotonic() + 60
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            server.kill()
            sys.exit("Xvfb did not start")
        chunk = os.read(read_end, 64)
        if not chunk:
            sys.exit("Xvfb ended at start")
        text += chunk
    os.close(read_end)
    return server, ":" + text.decode().strip()


class WindowProgram:
    def __init__(self, binary, data, ions):
        self.ions = ions
        self.server, display = start_xvfb()
        self.work = tempfile.mkdtemp(prefix="live-run-")
        for name in os.listdir(data):
            source = os.path.join(data, name)
            if os.path.isfile(source):
                shutil.copy(source, self.work)
        self.env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        self.program = subprocess.Popen([os.path.abspath(binary)], cwd=self.work, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.main = self.wait_for_window(TITLE)
        # The first run after start pays for what is loaded and laid out once: not timed.
        self.run()

    def close(self):
        self.program.kill()
        self.program.wait()
        self.server.kill()
        self.server.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)

    def wait_for_window(self, name, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.program.poll() is not None:
                sys.exit("the window program ended")
            found = self.xdotool("search", "--onlyvisible", "--name", name).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.1)
        sys.exit("no window named " + name)

    def cpu_ns(self):
        pid = self.program.pid
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            return int(f.read().split()[0])

    def process_cpu_s(self):
        """CPU time of all the program's threads so far, in seconds."""
        with open(f"/proc/{self.program.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def wait_idle(self):
        last = self.cpu_ns()
        while True:
            time.sleep(IDLE_S)
            now = self.cpu_ns()
            if now - last < IDLE_S * 1e9 * 0.05:
                return
            last = now

    def run(self):
        """One run of the typed ion count: (wall seconds, main-thread CPU seconds, all threads' CPU
        seconds)."""
        self.xdotool("windowfocus", "--sync", self.main)
        self.xdotool("key", "--delay", "50", "alt+m", "p")
        dialog = self.wait_for_window("^Parameters$")
        self.xdotool("windowfocus", "--sync", dialog)
        self.xdotool("key", "--delay", "50", "Tab", "Tab", "ctrl+a")
        self.xdotool("type", "--delay", "30", str(self.ions))
        self.wait_idle()
        all0 = self.process_cpu_s()
        cpu0 = self.cpu_ns()
        last_time, last_cpu = time.perf_counter(), cpu0
        start = None
        busy_time, busy_cpu = None, cpu0
        press = subprocess.Popen(["xdotool", "key", "Return"], env=self.env)
        deadline = last_time + 30
        while True:
            time.sleep(SAMPLE_S)
            now, cpu = time.perf_counter(), self.cpu_ns()
            busy = (cpu - last_cpu) > BUSY_SHARE * (now - last_time) * 1e9
            if busy:
                if start is None:
                    start = last_time
                busy_time, busy_cpu = now, cpu
            last_time, last_cpu = now, cpu
            if start is not None and now - busy_time > IDLE_S:
                break
            if start is None and now > deadline:
                sys.exit("the run did not start")
        all_cpu = self.process_cpu_s() - all0
        press.wait()
        if self.xdotool("search", "--onlyvisible", "--name", "^Parameters$").stdout.strip():
            sys.exit("the Parameters dialog stayed open: the run did not start")
        return busy_time - start, (busy_cpu - cpu0) / 1e9, all_cpu


def batch_run(binary, data, ions, seed):
    """zephos-batch on one thread: (wall seconds, CPU seconds of the process)."""
    command = [os.path.abspath(binary), "--threads", "1", "--ions", str(ions), "--seed",
               str(seed), "--quiet"]
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=data, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("zephos-batch failed: " + " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime


def spread(values):
    return f"median {statistics.median(values):.3f}  min {min(values):.3f}  max {max(values):.3f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--window", required=True)
    parser.add_argument("--batch", required=True)
    parser.add_argument("--window-b")
    parser.add_argument("--batch-b")
    parser.add_argument("--data", required=True, help="the folder of aw_data, aro_data, an_data, data.blk")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--ions", type=int, default=10000)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed", file=sys.stderr)
            return 77
    if (args.window_b is None) != (args.batch_b is None):
        parser.error("--window-b and --batch-b go together")
    data = os.path.abspath(args.data)
    sides = {"A": (args.window, args.batch)}
    if args.window_b:
        sides["B"] = (args.window_b, args.batch_b)
    windows = {}
    try:
        for name, (window, _) in sides.items():
            windows[name] = WindowProgram(window, data, args.ions)
        print(f"load before: {os.getloadavg()}")
        results = {name: {"window": [], "window cpu": [], "window all": [], "batch": [], "batch cpu": []}
                   for name in sides}
        for round_number in range(args.rounds):
            jobs = [(name, kind) for name in sides for kind in ("window", "batch")]
            random.shuffle(jobs)
            line = []
            for name, kind in jobs:
                if kind == "window":
                    wall, cpu, all_cpu = windows[name].run()
                    results[name]["window all"].append(all_cpu)
                    line.append(f"{name} {kind} {wall:.3f} s (cpu {cpu:.3f}, all threads {all_cpu:.2f})")
                else:
                    wall, cpu = batch_run(sides[name][1], data, args.ions, round_number + 1)
                    line.append(f"{name} {kind} {wall:.3f} s (cpu {cpu:.3f})")
                results[name][kind].append(wall)
                results[name][kind + " cpu"].append(cpu)
            print(f"round {round_number + 1}: " + ", ".join(line), flush=True)
        print(f"load after: {os.getloadavg()}")
        for name, (window, batch) in sides.items():
            r = results[name]
            print(f"{name}: {window} / {batch}")
            for kind in ("window", "window cpu", "window all", "batch", "batch cpu"):
                print(f"  {kind:11s} s: {spread(r[kind])}")
            print(f"  window/batch, wall: {spread([w / b for w, b in zip(r['window'], r['batch'])])}")
            print(f"  window/batch, cpu:  {spread([w / b for w, b in zip(r['window cpu'], r['batch cpu'])])}")
        if "B" in sides:
            for kind in ("window", "window cpu", "window all", "batch", "batch cpu"):
                ratios = [b / a for a, b in zip(results["A"][kind], results["B"][kind])]
                print(f"B/A {kind:11s}: {spread(ratios)}")
    finally:
        for window in windows.values():
            window.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
