#!/usr/bin/env python3
"""Two builds' list_path_bench and the browser peer, alternated in one run on the same bodies.

    bench/list_path_compare.py OLD_BUILD NEW_BUILD [--visits 3] [--rentals 10000 100000]

Each visit runs the old build, the new build and the browser peer (bench/browser_peer_bench) once,
each in a fresh process, gzip-compressed as the sandbox sends lists; the body comes from the new
build's list_path_bench --write-body. Prints every run's lines, then the median of each figure per
program and list length (the wall and the CPU longest turns among them).
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def figures(text):
    """Every key=value of a run's output; a key that comes twice (in a later line) gets a prefix."""
    found = {}
    for number, line in enumerate(text.splitlines()):
        prefix = ""
        if line.startswith("longest_turn_cpu_ms"):
            prefix = "cpu_"
        elif line.startswith("last_byte"):
            prefix = "wall_"
        for key, value in re.findall(r"([a-z_]+)=(-?[0-9.]+)", line):
            name = key if key in ("last_byte_to_first_card_ms", "last_byte_to_whole_list_ms") else prefix + key
            if name not in found:
                found[name] = float(value)
    return found


def run_bench(build, rentals):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([os.path.join(build, "bench", "list_path_bench"), "--rentals", str(rentals), "--gzip"],
                          env=env, capture_output=True, text=True, check=True)
    return done.stdout


def run_browser(body):
    done = subprocess.run([sys.executable, os.path.join(HERE, "browser_peer_bench", "run.py"), "--body", body,
                           "--gzip"], capture_output=True, text=True)
    return done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--visits", type=int, default=3)
    parser.add_argument("--rentals", type=int, nargs="+", default=[10000, 100000])
    args = parser.parse_args()

    results = {}
    with tempfile.TemporaryDirectory(prefix="list_path_compare_") as folder:
        for rentals in args.rentals:
            body = os.path.join(folder, f"rentals_{rentals}.gz")
            subprocess.run([os.path.join(args.new, "bench", "list_path_bench"), "--rentals", str(rentals), "--gzip",
                            "--write-body", body], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                           capture_output=True, check=True)
            for visit in range(1, args.visits + 1):
                for name, output in (("old", lambda: run_bench(args.old, rentals)),
                                     ("new", lambda: run_bench(args.new, rentals)),
                                     ("browser", lambda: run_browser(body))):
                    text = output()
                    print(f"{name} rentals={rentals} visit={visit}: " + " | ".join(text.strip().splitlines()),
                          flush=True)
                    results.setdefault((name, rentals), []).append(figures(text))

    print()
    for (name, rentals), runs in results.items():
        keys = [key for key in runs[0] if key not in ("rentals", "gzip")]
        medians = []
        for key in keys:
            values = [run[key] for run in runs if key in run]
            medians.append(f"{key}={statistics.median(values):.1f}")
        print(f"median {name} rentals={rentals} runs={len(runs)}: " + " ".join(medians))
    return 0


if __name__ == "__main__":
    sys.exit(main())
