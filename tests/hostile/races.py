#!/usr/bin/env python3
"""Races with the log, by hand: hundreds of randomized runs of each scenario.

    tests/hostile/races.py [RUNS] [FOLDER] [SCENARIO,...]

(POKUNARI_CLI names another pokunari-cli, e.g. an older build, or
"wine path/to/pokunari-cli.exe" to try the Windows build.)

Each run makes a fresh log of about 1 MB whose owner 甲 plays every game in
FOLDER (default /var/tmp, a disk folder) and starts a rename in place
(甲 -> 乙) or a merge into the log, while, at a random moment of it:

  two      another pokunari saves over the same log (a rename 甲 -> 丙, or a
           merge of another game into it);
  appends  a client appends a game (open, append, close);
  renames  a client writes the log and a game more to a new file and renames
           it over the log;
  rewrites a client truncates the log and writes it again with a game more;
  kill     the operation is killed (SIGKILL); a temporary file it left
           must be gone after the next run in that folder;
  writerkill a client opens the log at a random moment and keeps writing
           games to it for up to 1.5 s while another appends games by
           name, and the operation is killed (SIGKILL) at a random moment
           of that: after the next run in the folder every game is in the
           log exactly once and nothing else is left (runs killed while
           they carried a late writer's games over are counted);
  carrykill the same, placed where a script cannot place it: a client
           opens the log right before the swap (a test hook) and keeps
           writing, another appends by name, and the save is killed at a
           random moment after the swap or right before a random call of
           its carry-over (core_tests' SaveCalls.AKillDuringTheCarryOver-
           LosesNoGame, RUNS times); then the next save.

After each run: every game the log had and every game a client added is
there exactly once; an operation that exited 0 has its change in the log,
one that failed says the log changed or is held; a killed one left the log
as it was or as the operation makes it; no other file is left in the folder.
Prints a line per scenario with the counts; exits 1 if any run broke a rule.
"""
import os
import random
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLI = shlex.split(os.environ.get("POKUNARI_CLI", os.path.join(ROOT, "build/cli/pokunari-cli")))
GEN = os.path.join(ROOT, "build/bench/pokunari-loggen")
OWNER, NEW, OTHER = "甲".encode("cp932"), "乙", "丙"
EXTRA = "===== 東風戦：ランキング卓 1卓 開始 2099/01/01 00:00 =====\r\n  [1] extra\r\n".encode("cp932")


def games(data):
    return data.count(b"===== ")


class Run:
    def __init__(self, base, log):
        self.dir = tempfile.mkdtemp(prefix="race.", dir=base)
        self.log = os.path.join(self.dir, "mjscore.txt")
        self.extra = os.path.join(self.dir, "extra.txt")
        with open(self.log, "wb") as f:
            f.write(log)
        with open(self.extra, "wb") as f:
            f.write(EXTRA)

    def job(self, kind, new=NEW):
        if kind == "rename":
            return ["replace-hn", self.log, self.log, "--old", "甲", "--new", new]
        return ["merge", self.log, self.extra, self.log]

    def start(self, args):
        # Messages go to files: under Wine, the services the first program
        # starts keep its pipes open for ever.
        err = tempfile.TemporaryFile()
        process = subprocess.Popen(CLI + args, stdout=subprocess.DEVNULL, stderr=err)
        process.err = err
        return process

    def files(self):
        return sorted(os.listdir(self.dir))

    def read(self):
        """The log's bytes; b"" when there is no log at all."""
        try:
            with open(self.log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def done(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def finish(process):
    process.wait()
    process.err.seek(0)
    err = process.err.read()
    process.err.close()
    return process.returncode, err.decode("utf-8", "replace").strip()


def honest(status, err):
    """A failure names its reason: the log changed, or is held."""
    return status == 0 or "書き換えられました" in err or "開いています" in err


def changed(kind, data):
    return OWNER not in data if kind == "rename" else EXTRA in data


def client_game(n):
    return ("===== 東風戦：ランキング卓 9卓 開始 2099/02/%02d 00:00 =====\r\n  [1] client %d\r\n" % (n % 28 + 1, n)).encode("cp932")


def carry_kill(run, p, n, delay):
    """A writer that holds the log from a random moment on, another that
    appends by name, the operation killed meanwhile, then the next run.
    Returns the games added and what the kill left beside the log."""
    written = []
    stop = threading.Event()

    def writer():
        time.sleep(delay)
        with open(run.log, "ab", buffering=0) as f:
            end = time.monotonic() + random.uniform(0.2, 1.5)
            i = 0
            while time.monotonic() < end:
                game = client_game(100000 + n * 1000 + i)
                f.write(game)
                written.append(game)
                i += 1
                time.sleep(random.uniform(0, 0.01))
        stop.set()

    def by_name():
        time.sleep(delay)
        i = 0
        while not stop.is_set():
            game = client_game(500000 + n * 1000 + i)
            with open(run.log, "ab") as f:
                f.write(game)
            written.append(game)
            i += 1
            time.sleep(random.uniform(0.01, 0.04))

    threads = [threading.Thread(target=writer), threading.Thread(target=by_name)]
    for t in threads:
        t.start()
    time.sleep(delay + random.uniform(0, 1.2))
    p.send_signal(signal.SIGKILL)
    finish(p)
    left = []
    names = run.files()
    if [f for f in names if f.startswith(".pokunari-carry-")]:
        left.append("killed while it carried games over")
    if [f for f in names if f.startswith(".pokunari-save-")]:
        left.append("killed around its swap")
    for t in threads:
        t.join()
    # The next run into the folder.
    finish(run.start(run.job("rename")))
    data = run.read()
    lost = [g for g in written if data.count(g) != 1]
    if lost:
        left.append(f"broken: {len(lost)} of {len(written)} games not there exactly once")
    return len(written) + (1 if EXTRA in data else 0), left


def carry_kills(runs):
    """Runs the kills during the carry-over of core_tests, `runs` times."""
    tests = os.path.join(ROOT, "build/tests/core_tests")
    result = subprocess.run([tests, "--gtest_filter=SaveCalls.AKillDuringTheCarryOverLosesNoGame"],
                            env=dict(os.environ, POKUNARI_CARRY_KILL_RUNS=str(runs)), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    out = result.stdout.decode("utf-8", "replace")
    counts = [line.split(": ", 1)[1] for line in out.splitlines() if line.startswith("carry-over kills: ")]
    broken = sum(1 for line in out.splitlines() if "Failure" in line)
    print(f"carrykill {runs} runs: " + ", ".join(counts) + f"; broken: {broken}")
    return result.returncode == 0


def scenario(name, runs, base, log, duration):
    broken, counts = [], {"ok": 0, "failed honestly": 0}
    stale = 0
    for n in range(runs):
        run = Run(base, log)
        kind = random.choice(["rename", "merge"])
        delay = random.uniform(0, duration * 1.3)
        added = 0  # games a client or a second job may have added
        try:
            p = run.start(run.job(kind))
            if name == "two":
                other = random.choice(["rename", "merge"] if kind == "rename" else ["rename"])
                time.sleep(delay / 4)
                q = run.start(run.job(other, OTHER))
                s1, e1 = finish(p)
                s2, e2 = finish(q)
                data = run.read()
                if not (honest(s1, e1) and honest(s2, e2)):
                    broken.append(f"{n}: {s1} {e1!r} / {s2} {e2!r}")
                if (s1 == 0 and not changed(kind, data)) or (s2 == 0 and not changed(other, data)):
                    broken.append(f"{n}: a success without its change ({kind} {s1} {changed(kind, data)}, "
                                  f"{other} {s2} {changed(other, data)}; {games(data)} games)")
                added = 1 if EXTRA in data else 0
                counts["ok" if s1 == 0 and s2 == 0 else "failed honestly"] += 1
            elif name == "kill":
                time.sleep(delay)
                p.send_signal(signal.SIGKILL)
                finish(p)
                data = run.read()
                quiet = Run(base, log)
                finish(quiet.start(quiet.job(kind)))
                if data not in (log, quiet.read()):
                    broken.append(f"{n}: the log is neither the old nor the new one ({len(data)} bytes)")
                quiet.done()
                counts["ok"] += 1
                if [f for f in run.files() if f.startswith((".pokunari-save-", ".pokunari-carry-"))]:
                    # Killed right around its swap: the next save into the
                    # folder (the user's next run) clears it away.
                    counts["a leftover the next run cleared"] = counts.get("a leftover the next run cleared", 0) + 1
                    finish(run.start(run.job("rename")))
            elif name == "writerkill":
                added, left_by_kill = carry_kill(run, p, n, delay)
                data = run.read()
                for kind_left in left_by_kill:
                    if kind_left.startswith("broken"):
                        broken.append(f"{n}: {kind_left}")
                    else:
                        counts[kind_left] = counts.get(kind_left, 0) + 1
                counts["ok"] += 1
                if games(data) != games(log) + added:
                    broken.append(f"{n}: {games(data)} games, {games(log) + added} wanted")
            else:
                time.sleep(delay)
                game = client_game(n)
                before = run.read()
                if name == "appends":
                    with open(run.log, "ab") as f:
                        f.write(game)
                elif name == "renames":
                    with open(run.log + ".new", "wb") as f:
                        f.write(before + game)
                    os.rename(run.log + ".new", run.log)
                elif name == "rewrites":
                    with open(run.log, "wb") as f:
                        f.write(before + game)
                s, e = finish(p)
                data = run.read()
                if data.count(game) != 1:
                    broken.append(f"{n}: the client's game is there {data.count(game)} times ({kind}, exit {s})")
                if not honest(s, e):
                    broken.append(f"{n}: {s} {e!r}")
                if s == 0 and not changed(kind, data):
                    if name in ("renames", "rewrites") and not changed(kind, before):
                        # The client wrote a copy it had read before the swap over
                        # the new log: its own doing, after pokunari was done.
                        stale += 1
                    else:
                        broken.append(f"{n}: a success without its change ({kind})")
                added = 1 + (1 if EXTRA in data else 0)
                counts["ok" if s == 0 else "failed honestly"] += 1
            if name not in ("kill", "writerkill") and games(data) != games(log) + added:
                broken.append(f"{n}: {games(data)} games, {games(log) + added} wanted")
            left = [f for f in run.files() if f not in ("mjscore.txt", "extra.txt")]
            beside = [f for f in left if f.startswith("mjscore (pokunari ")]
            if name == "kill" and beside:
                # Windows: killed while the replaced log went to the Recycle
                # Bin, renamed beside the new one as "Restore" would name it.
                counts["the old log left under its Recycle Bin name"] = counts.get(
                    "the old log left under its Recycle Bin name", 0) + 1
                left = [f for f in left if f not in beside]
            if left:
                broken.append(f"{n}: left behind: {left}")
        finally:
            run.done()
    extra = f", a client's stale copy over a finished save: {stale}" if stale else ""
    print(f"{name:9} {runs} runs: " + ", ".join(f"{k} {v}" for k, v in counts.items()) + extra +
          f"; broken: {len(broken)}")
    for b in broken[:10]:
        print("   ", b)
    return not broken


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    base = sys.argv[2] if len(sys.argv) > 2 else "/var/tmp"
    # The logs the runs replace go to a trash of the script's own.
    trash = tempfile.mkdtemp(prefix="race-trash.", dir=base)
    os.environ["XDG_DATA_HOME"] = trash
    log = subprocess.run([GEN, "--bytes", "1000000", "--seed", "5", "--owner", "甲"], check=True,
                         stdout=subprocess.PIPE).stdout
    # How long one operation takes here, to place the random moments in it.
    times = []
    for _ in range(5):
        run = Run(base, log)
        t = time.monotonic()
        finish(run.start(run.job("rename")))
        times.append(time.monotonic() - t)
        run.done()
    duration = statistics.median(times)
    print(f"log: {len(log)} bytes, {games(log)} games; one rename in place: {duration * 1000:.0f} ms")
    ok = True
    names = sys.argv[3].split(",") if len(sys.argv) > 3 else ("two", "appends", "renames", "rewrites", "kill", "writerkill",
                                                              "carrykill")
    for name in names:
        if name == "carrykill":
            ok = carry_kills(runs) and ok
        else:
            ok = scenario(name, runs, base, log, duration) and ok
    shutil.rmtree(trash, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
