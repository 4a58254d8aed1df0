#!/usr/bin/env python3
"""Command-line sends against the gateway simulator with random faults.

Each run prepares an application folder of its own, starts the simulator
with one fault (or none), runs `kemsa s` and checks two things: the result
file carries the code that fault gives, and the run ended within its bound.
A calling program relies on both: a code it can act on (a message the
gateway accepted is never reported as failed, so it is never sent twice),
and an answer in bounded time.

  gateway_soak.py --bin build/asan --runs 60 [--jobs 4] [--seed N]

--bin names the folder with kemsa, kemsa-gateway-sim and kemsa-settings.
The output is one line per failed run and a table per fault: runs, passed,
and the slowest run. The exit status is 1 when any run failed.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

# A failed submission with its diagnosis takes about 29 s at most; the
# process start and the result file come on top.
BOUND_S = 35.0

ARGS = ["tester", "pw1234", "0101112222", "0213334444",
        "\uc548\ub155\ud558\uc138\uc694 soak", "", "\ud64d\uae38\ub3d9:010-1234-5678;KIM:011-222-3333;"]


def fault_table(rng):
    """(name, simulator options or None for a refused connection, expected code)."""
    return [
        ("none", [], 1),
        ("reject", ["--login-verdict", "17"], -2),
        ("login-refused", ["--login-verdict", str(rng.choice([1, 3, 5, 255]))], -3),
        ("submit-refused", ["--submit-result", "7", "--query-first", "1"], -20),
        # The diagnosis of a refused submission gets no account values.
        ("query-unanswered", ["--submit-result", "7", "--no-query-reply"], -3),
        ("close-after-login", ["--close-after-login"], -10),
        # The first reply (the login's, 102 bytes) cut off and the line closed.
        ("close-mid-reply", ["--split", str(rng.randint(1, 101)), "--split-rest-ms", "-1",
                             "--close-after-reply"], -10),
        ("stall", ["--stall"], -10),
        # Too few bytes to reach the login reply's verdict (its byte 97).
        ("garbage", ["--garbage", str(rng.randint(1, 97))], -10),
        # Every reply in two parts, the rest within the reply wait.
        ("split", ["--split", str(rng.randint(1, 222)), "--split-rest-ms",
                   str(rng.randint(0, 1500))], 1),
        ("drip", ["--drip", str(rng.randint(1, 8))], 1),
        ("slow", ["--reply-delay", str(rng.randint(0, 1500))], 1),
        ("refused", None, -10),
        # A send still running when the update check begins, against an
        # update server that trickles its answer a byte every 300 ms.
        ("slow-update-server", ["--submit-result", "7", "--query-first", "2", "--query-second",
                                "23", "--reply-delay", "1000", "+trickling-update-server"], -3),
    ]


HERE = os.path.dirname(os.path.abspath(__file__))


def start_trickling_update_server(work):
    """The update server: its information file arrives a byte every 300 ms."""
    info = "[INFO]\r\nDOMAIN=push.example.net\r\n" + ";" * 400
    routes = {"/cgi/updata/kemsaup.ini": {"status": 200, "body": info, "trickle_ms": 300}}
    server = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "..", "support", "http_recorder.py"), "--record",
         os.path.join(work, "http.jsonl"), "--routes", json.dumps(routes)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = int(server.stdout.readline().strip() or 0)
    return server, port


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_code(folder):
    for name in ("success.xxx", "error.xxx"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            for line in open(path, "rb").read().split(b"\r\n"):
                if line.startswith(b"RESULT_CODE="):
                    try:
                        return int(line[len(b"RESULT_CODE="):])
                    except ValueError:
                        return "unreadable code"
            return "no code"
    return "no result file"


def one_run(bin_dir, number, fault):
    name, sim_options, expected = fault
    work = tempfile.mkdtemp(prefix=f"kemsa-soak-{number}-")
    sim = None
    update_server = None
    try:
        app = os.path.join(work, "app")
        os.mkdir(app)
        os.symlink(os.path.join(bin_dir, "kemsa"), os.path.join(app, "kemsa"))
        update_url = f"http://127.0.0.1:{closed_port()}"  # by default no update server
        if sim_options and "+trickling-update-server" in sim_options:
            sim_options = [o for o in sim_options if o != "+trickling-update-server"]
            update_server, update_port = start_trickling_update_server(work)
            update_url = f"http://127.0.0.1:{update_port}"
        if sim_options is None:
            port = closed_port()
        else:
            port_file = os.path.join(work, "sim.port")
            sim = subprocess.Popen(
                [os.path.join(bin_dir, "kemsa-gateway-sim"), "--port", "0", "--port-file",
                 port_file, "--record", os.path.join(work, "sim.jsonl")] + sim_options,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while not (os.path.exists(port_file) and os.path.getsize(port_file) > 0):
                if time.monotonic() > deadline or sim.poll() is not None:
                    return name, "the simulator did not start", 0.0
                time.sleep(0.01)
            port = int(open(port_file).read().strip())
        settings = os.path.join(bin_dir, "kemsa-settings")
        ini = os.path.join(app, "kemsa.ini")
        for key, value in (("xroip", "127.0.0.1"), ("xroport", str(port))):
            subprocess.run([settings, ini, "store", key, value], check=True,
                           stdout=subprocess.DEVNULL)
        env = dict(os.environ)
        env["KEMSA_UPDATE_URL"] = update_url
        start = time.monotonic()
        try:
            subprocess.run([os.path.join(app, "kemsa"), "s"] + ARGS, env=env, timeout=BOUND_S + 30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return name, f"still running after {BOUND_S + 30:.0f} s", time.monotonic() - start
        elapsed = time.monotonic() - start
        code = read_code(app)
        problems = []
        if code != expected:
            problems.append(f"code {code}, expected {expected}")
        if elapsed > BOUND_S:
            problems.append(f"took {elapsed:.1f} s, bound {BOUND_S:.0f} s")
        return name, "; ".join(problems), elapsed
    finally:
        if update_server is not None:
            update_server.stdin.close()  # the server ends with its input
            try:
                update_server.wait(5)
            except subprocess.TimeoutExpired:
                update_server.kill()
        if sim is not None:
            sim.terminate()
            try:
                sim.wait(5)
            except subprocess.TimeoutExpired:
                sim.kill()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--runs", type=int, default=60)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=None)
    options = parser.parse_args()
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    bin_dir = os.path.abspath(options.bin)

    # Every fault equally often, in a random order, with random parameters.
    names = [f[0] for f in fault_table(rng)]
    plan = []
    while len(plan) < options.runs:
        for name in rng.sample(names, len(names)):
            if len(plan) < options.runs:
                plan.append(next(f for f in fault_table(rng) if f[0] == name))
    print(f"{options.runs} runs, seed {seed}, {options.jobs} at a time", flush=True)

    table = {name: [0, 0, 0.0] for name in names}  # runs, passed, slowest
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = [pool.submit(one_run, bin_dir, i, f) for i, f in enumerate(plan)]
        for i, future in enumerate(futures):
            name, problem, elapsed = future.result()
            row = table[name]
            row[0] += 1
            row[2] = max(row[2], elapsed)
            if problem:
                failed += 1
                print(f"run {i} ({name} {' '.join(plan[i][1] or ['(refused)'])}): {problem}",
                      flush=True)
            else:
                row[1] += 1

    print(f"{'fault':<18} {'runs':>5} {'passed':>7} {'slowest s':>10}")
    for name in names:
        runs, passed, slowest = table[name]
        if runs:
            print(f"{name:<18} {runs:>5} {passed:>7} {slowest:>10.1f}")
    print(f"{'all':<18} {options.runs:>5} {options.runs - failed:>7}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
