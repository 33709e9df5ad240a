#!/usr/bin/env python3
"""Finds a scripted finger that wins a hair level, for headless runs and captures.

    python3 tools/levels/scripted_finger.py Hair04 [--hemline build/release/app/hemline] [--out FILE]

The finger holds from the start prompt on and lets go before each sliding bridge for as long as it
takes the bridge to line up, trying longer waits one after the other; everything else (pick-ups,
saws, swings) it simply runs through. It plays the level headless again and again and prints the
input file (one event a line, the driver's --input format) that reaches the finish, or exits 1.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))


def gaps(level):
    """The bridges' gaps of a level, from its scene file: (start z, end z)."""
    with open(os.path.join(ROOT, "assets", "Scenes", "Hair", level + ".json"), encoding="utf-8") as f:
        scene = json.load(f)
    out = []
    for o in scene["objects"]:
        if o.get("name", "").startswith("Bridge "):
            z = o["transform"]["position"][2]
            out.append((z - 2.0, z + 2.0))
    return sorted(out)


class Player:
    def __init__(self, hemline, level):
        self.hemline = hemline
        self.level = level
        self.dir = tempfile.mkdtemp(prefix="finger-")

    def script(self, stops):
        lines = ["0.10 down 270 300"]
        for up, down in stops:
            lines += ["%.2f up" % up, "%.2f down 270 300" % down]
        return "\n".join(lines) + "\n"

    def run(self, stops, seconds):
        path = os.path.join(self.dir, "input.txt")
        with open(path, "w") as f:
            f.write(self.script(stops))
        report = os.path.join(self.dir, "report.json")
        subprocess.run([self.hemline, "--headless", "--scene", self.level, "--seconds", "%.3f" % seconds,
                        "--input", path, "--report", report, "--prefs", os.path.join(self.dir, "prefs.sqlite")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report) as f:
            hair = json.load(f)["game"]["hair"]
        return hair

    def arrival(self, stops, z, after):
        """The first time on the driver's clock at which she stands at z or beyond."""
        lo, hi = after, after + 30.0
        if self.run(stops, hi)["position"][2] < z:
            return None
        while hi - lo > 0.02:
            mid = (lo + hi) / 2
            if self.run(stops, mid)["position"][2] >= z:
                hi = mid
            else:
                lo = mid
        return hi


def solve(player, level_gaps, seconds=90.0):
    stops = []
    after = 0.1
    for start, end in level_gaps:
        reach = player.arrival(stops, start - 2.2, after)
        if reach is None:
            break
        for wait in [k * 0.05 for k in range(0, 160)]:
            trial = stops + ([(reach, reach + wait)] if wait > 0 else [])
            hair = player.run(trial, reach + wait + 2.0)
            if hair["panel"] != "lose" and hair["position"][2] > end:
                stops = trial
                after = reach + wait
                break
        else:
            return None
    hair = player.run(stops, seconds)
    return stops if hair["panel"] == "win" else None


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("level")
    p.add_argument("--hemline", default=os.path.join(ROOT, "build", "release", "app", "hemline"))
    p.add_argument("--out")
    args = p.parse_args(argv)
    player = Player(args.hemline, args.level)
    stops = solve(player, gaps(args.level))
    if stops is None:
        print("scripted_finger: no finger found that wins %s" % args.level, file=sys.stderr)
        return 1
    text = player.script(stops)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
