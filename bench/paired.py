#!/usr/bin/env python3
"""Times command A against command B on a shared, noisy machine.

  paired.py ROUNDS RUNS 'COMMAND A' 'COMMAND B' [more commands ...]

Each round runs hyperfine once over all the commands (RUNS runs each after a
short warm-up), so the commands of a round meet the same machine. Prints one
JSON object: for each command the median of its per-round medians (seconds),
and for each command after the first the median of the per-round ratios
"this command / command B" (the second), which is what drift cannot move.
"""
import json
import statistics
import subprocess
import sys
import tempfile


def main():
    rounds, runs = int(sys.argv[1]), int(sys.argv[2])
    commands = sys.argv[3:]
    medians = [[] for _ in commands]
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        for _ in range(rounds):
            subprocess.run(
                ["hyperfine", "-N", "--style", "none", "--warmup", "3", "--runs", str(runs),
                 "--export-json", out.name, *commands],
                check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(out.name) as f:
                for i, result in enumerate(json.load(f)["results"]):
                    medians[i].append(result["median"])
    base = medians[1]
    print(json.dumps({
        "median": [statistics.median(m) for m in medians],
        "ratio_to_second": [statistics.median(a / b for a, b in zip(m, base)) for m in medians],
    }))


if __name__ == "__main__":
    main()
