#!/usr/bin/env bash
# The peer benchmark: the same runner level headless in hemline (assets/Scenes/PeerRunner.json,
# written by bench/make_peer_scene.py) and in Godot 3 (the reference project in DIR), each for
# 2000 physics steps at 50 Hz. One warm-up run of each, then PAIRS pairs run A B A B, each
# under /usr/bin/time -v. Checks that both did the same work (pick-up and blade hits and the
# rope's tail gap within 10 %), then prints the medians of wall time, CPU, peak memory,
# start-up and simulation time for both, their ratios, the targets met or missed, and the time
# hemline spent inside the physics library's own step.
#   bench/peer.sh [DIR]          DIR: $HEMLINE_GODOT_PEER, else /work/shared/peers/godot-runner
#   PAIRS=5 GODOT=/usr/bin/godot3-server
# Installs godot3-server and time (Debian packages) when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
peer=${1:-${HEMLINE_GODOT_PEER:-/work/shared/peers/godot-runner}}
pairs=${PAIRS:-5}
godot=${GODOT:-/usr/bin/godot3-server}
if [ ! -f "$peer/project/project.godot" ]; then
  echo "peer: no reference project in '$peer' (give its folder as the first argument)" >&2
  exit 2
fi
case "$pairs" in '' | *[!0-9]* | 0) echo "peer: PAIRS must be a whole number above 0, not '$pairs'" >&2; exit 2 ;; esac

missing=()
[ -x "$godot" ] || [ "$godot" != /usr/bin/godot3-server ] || missing+=(godot3-server)
[ -x /usr/bin/time ] || missing+=(time)
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "peer: installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
if [ ! -x "$godot" ]; then
  echo "peer: no Godot binary at '$godot'" >&2
  exit 2
fi

scripts/build.sh release hemline >/dev/null
hemline=$PWD/build/release/app/hemline

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The reference project may sit in a read-only folder: it runs from a copy, with Godot's
# user:// data kept in the copy too.
cp -r "$peer/project" "$work/godot" && chmod -R u+w "$work/godot"
export XDG_DATA_HOME="$work/xdg/data" XDG_CONFIG_HOME="$work/xdg/config" XDG_CACHE_HOME="$work/xdg/cache"
export LANG=en_US.UTF-8
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# --seconds is only a limit: the level ends the run itself after its 2000th step.
# /usr/bin/time reads wall time to 10 ms only: each run's wall is also taken here, to the
# microsecond, around the same command (the wrappers' own few milliseconds land on both sides).
run_ours() {
  local t0=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/ours.$1.time" timeout 300 "$hemline" --headless --scene PeerRunner --seconds 60 \
    --prefs "$work/prefs.sqlite" --report "$work/ours.$1.report" >"$work/ours.$1.out" 2>"$work/ours.$1.err"
  echo "$t0 $EPOCHREALTIME" >"$work/ours.$1.wall"
}
# --fixed-fps 50: one physics step a frame, without waiting for the wall clock.
run_godot() {
  local t0=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/godot.$1.time" timeout 300 "$godot" --path "$work/godot" --fixed-fps 50 \
    >"$work/godot.$1.out" 2>&1
  echo "$t0 $EPOCHREALTIME" >"$work/godot.$1.wall"
}

echo "load before the runs: $(uptime)" >"$work/load"
run_ours warmup
run_godot warmup
for i in $(seq 1 "$pairs"); do
  run_ours "$i"
  run_godot "$i"
done

cat "$work/load"
echo "load after the runs: $(uptime)"
echo "godot: $("$godot" --version 2>/dev/null | tail -n 1)  hemline: $("$hemline" --version)  nproc: $(nproc)  cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
python3 - "$work" "$pairs" <<'PY'
import json, statistics, sys

work, pairs = sys.argv[1], int(sys.argv[2])

def one(side, tag):
    t = {}
    for line in open(f"{work}/{side}.{tag}.time"):
        k, _, v = line.strip().rpartition(": ")
        t[k] = v
    scene = None
    for line in open(f"{work}/{side}.{tag}.out"):
        if line.startswith('{"physics_steps"'):
            scene = json.loads(line)
    if scene is None or t.get("Exit status") != "0":
        text = open(f"{work}/{side}.{tag}.out").read()[-2000:]
        sys.exit(f"peer: the {side} run {tag} failed (exit {t.get('Exit status')}):\n{text}")
    if scene["physics_steps"] != 2000:
        sys.exit(f"peer: the {side} run {tag} ran {scene['physics_steps']} physics steps, not 2000")
    return {
        "wall_s": (lambda a, b: float(b) - float(a))(*open(f"{work}/{side}.{tag}.wall").read().split()),
        "cpu_s": float(t["User time (seconds)"]) + float(t["System time (seconds)"]),
        "maxrss_mb": int(t["Maximum resident set size (kbytes)"]) / 1024.0,
        "startup_ms": float(scene["startup_ms"]),
        "sim_ms": float(scene["sim_ms"]),
    }, scene

sides = {}
for side in ("ours", "godot"):
    rows, scenes = zip(*(one(side, i) for i in range(1, pairs + 1)))
    sides[side] = ({k: statistics.median(r[k] for r in rows) for k in rows[0]},
                   {k: (min(r[k] for r in rows), max(r[k] for r in rows)) for k in rows[0]}, scenes[0], scenes)

# The same work first: timings of scenes that did different things compare nothing.
ours, godot = sides["ours"][2], sides["godot"][2]
print("\nwork            hemline     godot")
bad = []
for key in ("pickup_hits", "blade_hits", "train_tail_gap", "beads_on_track", "player_z"):
    a, b = float(ours[key]), float(godot[key])
    checked = key in ("pickup_hits", "blade_hits", "train_tail_gap")
    off = abs(a - b) / abs(b) if b else (0.0 if a == b else float("inf"))
    note = ""
    if checked:
        note = f"{off * 100:5.1f} % apart" + ("" if off <= 0.10 else "  MORE THAN 10 %")
        if off > 0.10:
            bad.append(key)
    print(f"  {key:<14} {ours[key]:>9} {godot[key]:>9}   {note}")

print(f"\ntimes ({pairs} pairs, A B A B)  hemline median (min-max)        godot median (min-max)     ratio")
for key in ("wall_s", "cpu_s", "maxrss_mb", "startup_ms", "sim_ms"):
    (a, (alo, ahi)), (b, (blo, bhi)) = [(sides[s][0][key], sides[s][1][key]) for s in ("ours", "godot")]
    print(f"  {key:<12} {a:10.3f} ({alo:.3f}-{ahi:.3f})   {b:10.3f} ({blo:.3f}-{bhi:.3f})   {a / b:7.3f}")

print("\ntargets")
for key, most, what in (("wall_s", 1 / 10, "whole process wall time"), ("startup_ms", 1 / 5, "start-up"),
                        ("maxrss_mb", 1 / 3, "peak memory")):
    ratio = sides["ours"][0][key] / sides["godot"][0][key]
    print(f"  {what:<24} ratio {ratio:6.3f}, at most {most:.3f}: {'met' if ratio <= most else 'MISSED'}")
# What the physics library alone costs in our run: the same library steps Godot's bodies, so
# this share bounds how far below Godot's time any engine on it can go.
lib = statistics.median(float(sc["physics_library_ms"]) for sc in sides["ours"][3])
print(f"\nhemline's time inside the physics library's own step: {lib:.1f} ms a run (median), "
      f"{lib / 1000 / sides['godot'][0]['wall_s']:.3f} of Godot's wall, "
      f"{lib / sides['ours'][0]['sim_ms']:.0%} of hemline's simulation")
if bad:
    sys.exit("peer: the two scenes did not do the same work (" + ", ".join(bad) + "): the times compare nothing")
PY
