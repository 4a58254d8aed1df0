#!/usr/bin/env python3
"""Figures for the settings-file writer under crashes and contention (not a CI test).

(a) Kills a writer process (SIGKILL) at a random moment while it keeps saving
    a settings file, N times, and checks after each kill that the file is
    whole: exactly the old or the new content of one save, never cut short or
    a mix of two. Once with a writer that changes every key by
    read-modify-write (as the program does), once with one that saves whole
    prepared documents, so that more kills land inside a write. The temporary
    files left over count the kills that landed between making the new file
    and renaming it over the old one.
(b) Runs 2 and 4 writer processes at once on one file, each writing keys of
    its own one by one, and counts the keys lost.
(c) With --in-place, (a) once more as an unprivileged user in a folder that
    takes no new file, where the file is written in place: not atomic, so
    its figures show what a crash can do there.

Usage: tests/soak/ini_writers.py [--kills N] [--keys K] [--in-place]
It builds the writer (kemsa-ini-writer, in build/asan) first.
"""

import argparse
import os
import pwd
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WRITER = os.path.join(ROOT, "build", "asan", "kemsa-ini-writer")
LINES = 120
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")


def padding(line):
    return chr(ord("a") + line % 26) * (20 + line % 40)


def content(version):
    """The file as one save of `version` leaves it."""
    v = str(version)
    out = "[soak]\r\nversion=" + v + "\r\n"
    for i in range(LINES):
        out += "line%03d=%s-%s\r\n" % (i, v, padding(i))
    return (out + "end=" + v + "\r\n").encode()


def judge(data):
    """'whole', 'empty' (no save finished yet), or what is wrong."""
    if not data:
        return "empty"
    m = re.match(rb"\[soak\]\r\nversion=(\d+)\r\n", data)
    if not m:
        return "mixed"
    expected = content(int(m.group(1)))
    if data == expected:
        return "whole"
    if expected.startswith(data):
        return "truncated"
    return "mixed"


def kill_test(kills, folder, mode, user=None):
    path = os.path.join(folder, "kemsa.ini")
    counts = {"whole": 0, "empty": 0, "truncated": 0, "mixed": 0}
    versions = set()
    rng = random.Random(949)
    prefix = []
    if user:
        entry = pwd.getpwnam(user)
        prefix = ["setpriv", "--reuid=%d" % entry.pw_uid, "--regid=%d" % entry.pw_gid,
                  "--clear-groups"]
    for _ in range(kills):
        before = open(path, "rb").read() if os.path.exists(path) else b""
        proc = subprocess.Popen(prefix + [WRITER, mode, path, str(LINES)],
                                stdout=subprocess.PIPE, env=ENV)
        if proc.stdout.readline().strip() != b"ready":
            proc.wait()
            sys.exit("the writer did not start")
        # One save takes a few milliseconds: a random moment within the next
        # saves lands anywhere inside one.
        time.sleep(rng.uniform(0, 0.03))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        data = open(path, "rb").read()
        verdict = judge(data)
        counts[verdict] += 1
        if verdict == "whole" and data != before:
            versions.add(data[:40])
    # A killed writer leaves its lock file (its lock ends with it) and, when
    # killed between making and renaming it, its temporary file.
    leftovers = [n for n in os.listdir(folder) if n not in ("kemsa.ini", "kemsa.ini.lock")]
    return counts, len(leftovers)


def key_test(writers, keys, folder):
    path = os.path.join(folder, "shared.ini")
    procs = [subprocess.Popen([WRITER, "keys", path, "w%d_" % w, str(keys)], env=ENV)
             for w in range(writers)]
    failed = sum(p.wait() != 0 for p in procs)
    data = open(path, "rb").read().decode("ascii")
    present = set(re.findall(r"^(w\d+_\d+)=\1\r$", data, re.M))
    lost = writers * keys - len(present)
    return lost, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kills", type=int, default=1000)
    parser.add_argument("--keys", type=int, default=200, help="keys per writer in (b)")
    parser.add_argument("--in-place", action="store_true", help="also run (c)")
    args = parser.parse_args()
    subprocess.run([os.path.join(ROOT, "scripts", "build.sh"), "asan", "kemsa-ini-writer"],
                   check=True, stdout=subprocess.DEVNULL)

    rows = []
    for mode in ("versions", "saves"):
        with tempfile.TemporaryDirectory() as folder:
            started = time.monotonic()
            counts, leftovers = kill_test(args.kills, folder, mode)
            rows.append(("(a) SIGKILL, " + ("read-modify-write" if mode == "versions"
                                             else "whole saves"),
                         "%d kills" % args.kills,
                         "whole %d, no save yet %d, truncated %d, mixed %d; "
                         "%d temporary files left over (killed inside a write)"
                         % (counts["whole"], counts["empty"], counts["truncated"],
                            counts["mixed"], leftovers), time.monotonic() - started))
    for writers in (2, 4):
        with tempfile.TemporaryDirectory() as folder:
            started = time.monotonic()
            lost, failed = key_test(writers, args.keys, folder)
            rows.append(("(b) %d writers at once" % writers,
                         "%d keys each" % args.keys,
                         "lost %d of %d keys; %d writers reported a failed write"
                         % (lost, writers * args.keys, failed), time.monotonic() - started))
    if args.in_place:
        if os.geteuid() == 0:
            user = "nobody"
        else:
            user = None  # already unprivileged
        base = tempfile.mkdtemp()
        try:
            os.chmod(base, 0o755)
            folder = os.path.join(base, "shared")
            os.mkdir(folder)
            path = os.path.join(folder, "kemsa.ini")
            open(path, "wb").write(content(0))
            os.chmod(path, 0o666)
            os.chmod(folder, 0o555)
            started = time.monotonic()
            counts, leftovers = kill_test(args.kills, folder, "saves", user)
            rows.append(("(c) SIGKILL, written in place", "%d kills" % args.kills,
                         "whole %d, truncated %d, mixed %d; %d other files left beside it"
                         % (counts["whole"] + counts["empty"], counts["truncated"],
                            counts["mixed"], leftovers), time.monotonic() - started))
        finally:
            os.chmod(os.path.join(base, "shared"), 0o755)
            shutil.rmtree(base)

    width = max(len(r[0]) for r in rows)
    for name, size, result, seconds in rows:
        print("%-*s  %-14s %s  (%.0f s)" % (width, name, size, result, seconds))
    bad = any(("truncated 0" not in r[2] or "mixed 0" not in r[2]) for r in rows[:2]) or \
        any(not r[2].startswith("lost 0 ") for r in rows[2:4])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
