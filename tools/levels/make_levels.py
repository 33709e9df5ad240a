#!/usr/bin/env python3
"""Writes the dress-runner's levels as level prefabs: assets/Prefabs/Levels/LevelNN.json.

    python3 tools/levels/make_levels.py [--check]

Each level below is a list of stretches laid one after another along +z from the start (z 0);
the tool turns them into track boxes, rails, pick-ups, blades, walls, swings and the finish, with
the values the game's components read. The files it writes are what the game loads; edit the
descriptions here and run it again rather than editing the files. --check only tells whether the
files on disk are what the descriptions give (the tests run it).
"""

import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "Prefabs", "Levels")

HALF = 3.0          # the track's half width; the runner keeps within +-2.4
RAIL = 0.2
FINISH_LENGTH = 50.0   # the stage behind the finish line, to the end wall
LANES = {"L": -1.8, "l": -1.2, "c": 0.0, "r": 1.2, "R": 1.8, "LL": -2.3, "RR": 2.3}


def box(name, pos, scale, material, layer=None, collider=True, cloth=False):
    o = {"name": name}
    if layer:
        o["layer"] = layer
    o["transform"] = {"position": [round(v, 3) for v in pos], "scale": [round(v, 3) for v in scale]}
    comps = []
    if collider:
        comps.append({"type": "BoxCollider"})
    if cloth:
        comps.append({"type": "ClothCollider"})  # the train lies on it
    comps.append({"type": "MeshRenderer", "fields": {"mesh": "builtin:box", "materials": [material]}})
    o["components"] = comps
    return o


def place(prefab, name, pos, overrides=None, rotation=None):
    o = {"prefab": prefab, "name": name, "transform": {"position": [round(v, 3) for v in pos]}}
    if rotation:
        o["transform"]["rotation"] = rotation
    if overrides:
        o["overrides"] = overrides
    return o


class Level:
    def __init__(self, number, title):
        self.number = number
        self.name = "Level %d" % number
        self.title = title
        self.z = 0.0
        self.objects = []
        self.ground = [(-HALF, HALF, -14.0, 0.0)]  # (x0, x1, z0, z1); the track goes on behind the start
        self.counts = {}

    def label(self, kind):
        self.counts[kind] = self.counts.get(kind, 0) + 1
        return "%s %d" % (kind, self.counts[kind])

    # --- track --------------------------------------------------------------------------------

    def floor(self, length, x0=-HALF, x1=HALF):
        self.ground.append((x0, x1, self.z, self.z + length))

    def run(self, length, *items):
        """Full-width track; items are (offset along the stretch, what) pairs."""
        self.floor(length)
        for at, what in items:
            what(self, self.z + at)
        self.z += length

    def hole(self, length, keep, *items):
        """Track with part of its width missing: keep is 'left', 'right', 'sides' or 'middle'."""
        spans = {"left": [(-HALF, -0.6)], "right": [(0.6, HALF)], "sides": [(-HALF, -1.1), (1.1, HALF)],
                 "middle": [(-1.3, 1.3)]}[keep]
        for x0, x1 in spans:
            self.floor(length, x0, x1)
        for at, what in items:
            what(self, self.z + at)
        self.z += length

    def swing(self, gap):
        """A swing just before a gap of `gap` units; the seat sets her down past it."""
        self.floor(4.0)
        z = self.z + 3.0
        label = self.label("Swing")
        landing = label + " Landing"
        # The seat stops 3 units short of its landing point by z, and she steps down to it.
        self.objects.append({"name": landing, "transform": {"position": [0, 0, round(z + gap + 3.0, 3)]}})
        self.objects.append(place("Prefabs/Obstacles/Swing", label, (0, 0, z), overrides=[
            {"path": "SeatModel/Seat", "component": "SeatController",
             "fields": {"finish": "%s/%s" % (self.name, landing)}}]))
        self.z = z + gap + 1.0
        self.floor(4.0)
        self.z += 4.0

    def finish(self, thresholds, run_in=14.0):
        """The finish line, the gate and the cut-scene's stage behind it; `thresholds` are the
        train lengths that reach its three places."""
        self.floor(run_in)
        self.z += run_in
        self.thresholds = thresholds
        self.objects.append(place("Prefabs/Finish/Finish", "Finish", (0, 0, self.z), overrides=[
            {"path": "Trigger", "component": "FinishController", "fields": {"_dressSegmentsCounts": thresholds}}]))
        self.floor(FINISH_LENGTH)
        self.z += FINISH_LENGTH
        self.objects.append(box("End Wall", (0, 0.6, self.z - 0.5), (6.4, 1.2, 1), "Materials/TrackEdge", "Ground"))

    # --- writing ------------------------------------------------------------------------------

    def build(self):
        children = []
        for i, (x0, x1, z0, z1) in enumerate(self.ground):
            w, l = x1 - x0, z1 - z0
            children.append(box("Track %d" % (i + 1), ((x0 + x1) / 2, -0.5, (z0 + z1) / 2), (w, 1, l),
                                "Materials/TrackTop", "Ground", cloth=True))
            # Rails mark the outer edges of each piece that reaches them.
            for edge, x in (("L", x0), ("R", x1)):
                if abs(abs(x) - HALF) < 1e-6:
                    xr = x - RAIL / 2 if x < 0 else x + RAIL / 2
                    children.append(box("Rail %d%s" % (i + 1, edge), (xr, 0.1, (z0 + z1) / 2), (RAIL, 0.2, l),
                                        "Materials/TrackEdge", collider=False))
        length = self.z
        children.append({"name": "Fall", "tag": "Fail", "transform": {"position": [0, -7, length / 2]},
                         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True,
                                                                            "size": [40, 4, length + 80]}}]})
        children.append({"name": "Sea", "transform": {"position": [0, -14, length / 2], "scale": [40, 1, length / 8 + 10]},
                         "components": [{"type": "MeshRenderer",
                                         "fields": {"mesh": "builtin:plane", "materials": ["Materials/Sea"]}}]})
        children.extend(self.objects)
        return {"name": self.name, "children": children}


# --- what can stand on the track ----------------------------------------------------------------

def bolts(*lanes, step=2.5):
    """A line of bolts, one per lane name, each `step` further along."""
    def put(level, z):
        for k, lane in enumerate(lanes):
            x = LANES[lane] if isinstance(lane, str) else lane
            level.objects.append(place("Prefabs/Pickups/FabricBolt", level.label("Bolt"), (x, 0, z + k * step)))
    return put


def gem(colour, lane):
    def put(level, z):
        level.objects.append(place("Prefabs/Pickups/ColorGem" + colour, level.label("Gem"), (LANES[lane], 0, z)))
    return put


def trap(speed, reverse=False):
    """A low bar sliding from one side of the track to the other and back."""
    def put(level, z):
        a, b = (-2.2, 2.2) if not reverse else (2.2, -2.2)
        level.objects.append(place("Prefabs/Traps/SlidingTrap", level.label("Trap"), (a, 0, z), overrides=[
            {"path": "", "component": "TrapController", "fields": {"speed": speed, "endPosition": [b, 0, z]}}]))
    return put


def saw(speed):
    def put(level, z):
        level.objects.append(place("Prefabs/Obstacles/Saw", level.label("Saw"), (0, 0, z), overrides=[
            {"path": "Model/Blade", "component": "SawPathController", "fields": {"speed": speed}}]))
    return put


def guillotine(side, speed=4):
    """Half the track's width, on the left or the right."""
    def put(level, z):
        x = -1.5 if side == "left" else 1.5
        level.objects.append(place("Prefabs/Obstacles/Guillotine", level.label("Guillotine"), (x, 0, z), overrides=[
            {"path": "Model/Blade", "component": "GuillotinePathController", "fields": {"speed": speed}}]))
    return put


def wall():
    def put(level, z):
        level.objects.append(place("Prefabs/Obstacles/Wall", level.label("Wall"), (0, 0, z)))
    return put


# --- the ten levels -----------------------------------------------------------------------------

def levels():
    out = []

    # 1: a few pick-ups off the middle, one slow saw. A finger held still takes too few.
    L = Level(1, "first steps")
    L.run(30, (10, bolts("l", "l", "l")))
    L.run(50, (8, bolts("R", "R", "r")), (30, gem("Blue", "c")), (38, bolts("L", "L")))
    L.run(40, (20, saw(1.2)))
    L.run(70, (10, bolts("r", "r", "R")), (40, bolts("L", "l")), (60, gem("Gold", "R")))
    L.run(80, (20, bolts("R", "R")), (50, saw(1.0)))
    L.finish([3, 6, 9])
    out.append(L)

    # 2: sliding traps and a hole in the middle.
    L = Level(2, "mind the gap")
    L.run(30, (10, bolts("c", "l", "L")))
    L.run(50, (10, trap(1.4)), (24, bolts("R", "R", "R")), (44, gem("Mint", "l")))
    L.hole(24, "sides", (6, bolts("LL", "LL", "LL")))
    L.run(60, (14, bolts("c", "c")), (34, saw(1.5)), (48, bolts("r", "R")))
    L.run(60, (12, trap(1.7, reverse=True)), (30, bolts("L", "L", "l")))
    L.run(70, (20, bolts("R", "r")), (50, gem("Violet", "c")))
    L.finish([4, 10, 15])
    out.append(L)

    # 3: the first guillotine and a see-through wall; a narrow path on one side.
    L = Level(3, "chop chop")
    L.run(40, (10, bolts("c", "c", "c")))
    L.run(40, (10, guillotine("left")), (18, bolts("R", "R")))
    L.run(40, (16, wall()), (24, bolts("l", "l")))
    L.hole(26, "left", (6, bolts("L", "L", "L")))
    L.run(60, (14, saw(1.8)), (32, bolts("r", "R", "R")))
    L.run(50, (10, guillotine("right")), (24, bolts("L", "l")))
    L.run(80, (18, trap(1.7)), (42, bolts("c", "r")), (64, gem("Blue", "l")))
    L.finish([4, 8, 12])
    out.append(L)

    # 4: the first swing over a gap.
    L = Level(4, "swing high")
    L.run(40, (10, bolts("c")))
    L.run(50, (12, saw(1.8)), (30, bolts("L", "L", "L")))
    L.swing(24)
    L.run(60, (10, bolts("R", "R")), (30, guillotine("right")), (44, bolts("l", "l")))
    L.run(50, (14, trap(1.8)))
    L.hole(24, "middle", (8, bolts("c", "c")))
    L.run(80, (14, wall()), (26, bolts("R")), (50, saw(2.0)), (64, gem("Gold", "c")))
    L.finish([4, 9, 15])
    out.append(L)

    # 5: blades in pairs.
    L = Level(5, "blade dance")
    L.run(40, (10, bolts("c", "c", "l", "L")))
    L.run(60, (12, guillotine("left")), (22, guillotine("right", 3)), (40, bolts("R", "R")))
    L.run(50, (12, saw(2.2)), (30, trap(1.7, reverse=True)))
    L.hole(30, "right", (8, bolts("R", "R", "RR")))
    L.run(60, (12, bolts("l", "l")), (30, wall()), (40, saw(2.0)))
    L.swing(28)
    L.run(90, (12, bolts("c", "r", "R")), (44, guillotine("left")), (60, bolts("R", "R")))
    L.finish([4, 8, 12])
    out.append(L)

    # 6: long and winding: holes on alternate sides.
    L = Level(6, "stepping stones")
    L.run(40, (10, bolts("r", "r")))
    L.hole(26, "left", (6, bolts("L")))
    L.run(30, (12, saw(2.2)))
    L.hole(26, "right", (6, bolts("R")))
    L.run(40, (12, trap(2.0)))
    L.hole(26, "middle", (6, bolts("c")))
    L.run(60, (14, guillotine("right")), (46, wall()))
    L.swing(30)
    L.run(100, (14, trap(2.2)), (44, saw(2.4)), (70, bolts("L")))
    L.finish([4, 10, 14])
    out.append(L)

    # 7: two swings and a saw run.
    L = Level(7, "flying high")
    L.run(40, (10, bolts("c", "l", "l")))
    L.run(60, (12, saw(2.4)), (30, saw(2.0)), (44, bolts("R", "R")))
    L.swing(26)
    L.run(60, (10, bolts("L", "L", "L")), (34, guillotine("left")), (46, bolts("R", "R")))
    L.run(50, (12, trap(2.1)), (30, wall()))
    L.hole(26, "sides", (6, bolts("RR", "RR")))
    L.run(90, (12, bolts("c", "c")), (40, guillotine("right", 5)), (60, saw(2.6)), (76, gem("Mint", "l")))
    L.finish([4, 10, 15])
    out.append(L)

    # 8: walls hide the blades.
    L = Level(8, "behind the curtain")
    L.run(40, (10, bolts("r", "R", "R")))
    L.run(50, (8, wall()), (14, guillotine("left")), (30, bolts("l", "c")))
    L.run(50, (8, wall()), (16, saw(2.6)), (34, bolts("L", "L")))
    L.hole(30, "left", (8, bolts("L", "L", "L")))
    L.run(60, (12, trap(2.1, reverse=True)), (30, wall()), (38, guillotine("right")))
    L.swing(30)
    L.run(70, (12, bolts("c", "r", "R")), (40, saw(2.6)))
    L.run(90, (14, wall()), (20, guillotine("left", 5)), (40, bolts("R", "R")), (64, trap(2.2)))
    L.finish([4, 8, 12])
    out.append(L)

    # 9: fast blades, few pick-ups.
    L = Level(9, "sharp")
    L.run(40, (10, bolts("l", "l")))
    L.run(60, (10, saw(2.6)), (26, guillotine("right", 5)), (40, bolts("R")))
    L.hole(30, "middle", (8, bolts("c")))
    L.run(60, (10, trap(2.4)), (30, saw(2.6)))
    L.swing(32)
    L.run(70, (12, guillotine("left", 5)), (24, guillotine("right", 5)), (44, bolts("c")))
    L.hole(30, "right")
    L.run(100, (16, wall()), (24, saw(2.6)), (50, trap(2.4, reverse=True)), (70, bolts("l")))
    L.finish([4, 10, 14])
    out.append(L)

    # 10: everything, at speed.
    L = Level(10, "grand ball")
    L.run(40, (10, bolts("c", "c", "c", "c")))
    L.run(60, (10, saw(2.6)), (24, guillotine("left", 5)), (40, bolts("R", "R", "R")))
    L.hole(30, "sides", (8, bolts("LL", "LL")))
    L.run(60, (10, trap(2.4)), (26, wall()), (32, guillotine("right", 5)), (46, bolts("L", "l")))
    L.swing(30)
    L.run(70, (12, saw(2.6)), (30, bolts("c", "r", "R")), (50, trap(2.4, reverse=True)))
    L.hole(30, "left", (8, bolts("L", "L", "L")))
    L.run(60, (12, guillotine("left", 6)), (26, saw(2.6)), (42, bolts("R", "R")))
    L.run(110, (12, wall()), (20, guillotine("right", 6)), (40, bolts("l", "l", "c")), (70, saw(2.6)),
          (90, gem("Violet", "c")))
    L.finish([5, 9, 13])
    out.append(L)

    return out


# --- the finish: one stage for every level ------------------------------------------------------

POINTS = (16.0, 24.0, 32.0)   # where she stops, by the train's length at the line: short win .. full scene
FRAC_AT = 42.0
FRAC_HAND = "FracRig/Hips/Spine/Chest/Shoulder.R/UpperArm.R/LowerArm.R/Hand.R/CrownHold.R"
FOOTMAN_HAND = "FootmanRig/Hips/Spine/Chest/Shoulder.R/UpperArm.R/LowerArm.R/Hand.R/HandGrip.R"


def finish_prefab():
    root = "Finish"
    kids = []

    def obj(name, pos, rotation=None, components=None, children=None, **extra):
        o = {"name": name}
        o.update(extra)
        t = {"position": [round(v, 3) for v in pos]}
        if rotation:
            t["rotation"] = rotation
        o["transform"] = t
        if components:
            o["components"] = components
        if children:
            o["children"] = children
        return o

    def mesh(material, mesh_name="builtin:box"):
        return {"type": "MeshRenderer", "fields": {"mesh": mesh_name, "materials": [material]}}

    kids.append({"name": "Line", "transform": {"position": [0, 0.01, 0], "scale": [6, 1, 1.2]},
                 "components": [mesh("Materials/FinishLine")]})
    kids.append(obj("FinishPoint", (0, 0, 0), tag="FinishPoint"))
    kids.append({"name": "Carpet", "transform": {"position": [0, 0.02, 24], "scale": [2.4, 0.04, 42]},
                 "components": [mesh("Materials/Carpet")]})
    kids.append({"model": "Models/Gate", "name": "Gate", "transform": {"position": [0, 0, 6]},
                 "components": [{"type": "Animator", "fields": {"controller": "Animations/Gate.controller"}}]})
    # The three places, and the stop of the man in the tailcoat just before the last one.
    for i, z in enumerate(POINTS):
        kids.append(obj("Point %d" % i, (0, 0, z)))
    kids.append(obj("Frac Stop", (0, 0, POINTS[2] + 0.55)))
    # The full scene's camera swings round to the front right of her and the man with the crown.
    kids.append(obj("Camera Look", (0, 1.5, POINTS[2] + 0.3)))
    kids.append(obj("Camera Path 1", (3.8, 2.9, POINTS[2] - 4)))
    kids.append(obj("Camera Path 2", (3.2, 2.1, POINTS[2] + 3.6)))

    # Footmen either side of the carpet; each picks up one edge of one segment as she passes.
    footmen = []
    for side, x in (("L", -2.1), ("R", 2.1)):
        kids.append(obj("Attach " + side, (-0.45 if side == "L" else 0.45, 0, 0)))
        for pair, (z, segment) in enumerate(((11.5, 3), (8.5, 7))):
            name = "Footman %s%d" % (side, pair + 1)
            footmen.append("%s/%s/Model" % (root, name))
            kids.append({"name": name, "transform": {"position": [x, 0, z], "rotation": [0, 90 if side == "L" else -90, 0]},
                         "children": [{"model": "Models/Footman", "name": "Model", "components": [
                             {"type": "Animator", "fields": {"controller": "Animations/Footman.controller"}},
                             {"type": "Footman", "fields": {
                                 "_selfAnimator": "%s/%s/Model" % (root, name),
                                 "_attachPoint": "%s/Attach %s" % (root, side),
                                 "_catchDressPoint": "%s/%s/Model/%s" % (root, name, FOOTMAN_HAND),
                                 "_isLeft": side == "L", "_attachedClothId": segment, "_rotateOnWalk": 0}}]}]})

    # The man in the tailcoat waits at the end of the carpet, facing her, the crown in his hands.
    kids.append({"name": "Frac", "transform": {"position": [0, 0, FRAC_AT], "rotation": [0, 180, 0]},
                 # A touch taller than the model, so that his raised hands reach her crown point.
                 "children": [{"model": "Models/Frac", "name": "Model", "transform": {"scale": [1.07, 1.07, 1.07]},
                               "components": [
                     {"type": "Animator", "fields": {"controller": "Animations/Frac.controller"}},
                     {"type": "Frac", "fields": {
                         "_targetPoint": "%s/Frac Stop" % root, "_selfAnimator": "%s/Frac/Model" % root,
                         "_moveTime": 3.0, "_rightShift": 1.6, "_secondMoveTime": 0.8,
                         "_crown": "%s/Frac/Model/%s/Crown" % (root, FRAC_HAND)}}],
                     "overrides": [{"path": FRAC_HAND, "children": [
                         {"model": "Models/Crown", "name": "Crown", "transform": {"scale": [0.7, 0.7, 0.7]}}]}]}]})

    # Searchlights along the sides, dark until the finish lights them.
    lights = []
    for i, (x, z, yaw) in enumerate(((-3.7, 12, 35), (3.7, 12, -35), (-3.7, 26, 25), (3.7, 26, -25))):
        name = "Searchlight %d" % (i + 1)
        lights.append("%s/%s" % (root, name))
        kids.append({"model": "Models/Searchlight", "name": name,
                     "transform": {"position": [x, 0, z], "rotation": [0, yaw, 0]},
                     "components": [
                         {"type": "Animator", "enabled": False, "fields": {"controller": "Animations/Searchlight.controller"}},
                         {"type": "Searchlight", "fields": {"_selfAnimator": "%s/%s" % (root, name),
                                                            "_light": "%s/%s/Stand/Head/Lamp/Beam" % (root, name)}}]})

    # Fireworks over the stage, one after another once she is through the gate.
    colours = ["#ff5fa2", "#ffd34d", "#7be0c8", "#b58cff", "#ff8a5c"]
    effects = []
    bursts = []
    for i, (x, z) in enumerate(((-2.5, 20), (2.5, 24), (-1.5, 30), (2.0, 34), (0.0, 38))):
        name = "Firework %d" % (i + 1)
        effects.append("%s/Fireworks/%s" % (root, name))
        bursts.append({"name": name, "transform": {"position": [x, 7.5 + (i % 2), z]}, "components": [
            {"type": "ParticleSystem", "fields": {
                "playOnAwake": True, "looping": False, "duration": 1.2, "emissionRate": 0,
                "bursts": [{"time": 0, "count": 80}], "maxParticles": 120, "startLifetime": [0.9, 1.5],
                "startSpeed": [3.5, 6.0], "startSize": [0.18, 0.32], "startColor": colours[i],
                "gravityModifier": 0.25, "shape": "Sphere", "shapeRadius": 0.1, "sizeOverLifetime": [1.0, 0.3],
                "colorOverLifetimeStart": [1, 1, 1, 1], "colorOverLifetimeEnd": [1, 1, 1, 0], "randomSeed": 31 + i}}]})
    kids.append({"name": "Fireworks", "transform": {"position": [0, 1, 13]}, "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": True, "size": [7, 2, 0.6]}},
        {"type": "FinalyFireworks", "fields": {"_particles": [e.replace("/Fireworks/", "/Fireworks/Effects/") for e in effects],
                                               "_enableParticlesTimeStep": 0.4}}],
        "children": [{"name": "Effects", "transform": {"position": [0, -1, -13]}, "children": bursts}]})

    # Track-side decoration.
    for i, z in enumerate((4, 14, 22)):
        for side, x in (("L", -3.9), ("R", 3.9)):
            kids.append({"model": "Models/LampPost" if i % 2 == 0 else "Models/FlowerPot",
                         "name": "Decor %s%d" % (side, i + 1), "transform": {"position": [x, 0, z]}})

    # The line itself: her train's length here decides the outcome.
    kids.append({"name": "Trigger", "transform": {"position": [0, 1, 0]}, "components": [
        {"type": "BoxCollider", "fields": {"isTrigger": True, "size": [7, 2, 0.6]}},
        {"type": "FinishController", "fields": {
            "finishTarget": "%s/Point 2" % root, "finishLookAtTarget": "%s/Camera Look" % root,
            "finishCamPos": ["%s/Camera Path 1" % root, "%s/Camera Path 2" % root],
            "endCamLookTarget": "%s/Camera Look" % root,
            "_characterPoints": ["%s/Point %d" % (root, i) for i in range(3)],
            "_dressSegmentsCounts": [4, 8, 12],
            "_frac": "%s/Frac/Model" % root, "_gateAnimator": "%s/Gate" % root,
            "_searchlights": lights, "_footmans": footmen}}]})
    return {"name": root, "children": kids}


def dump_tree(data):
    lines = ['{', ' "name": %s,' % json.dumps(data["name"]), ' "children": [']
    for i, c in enumerate(data["children"]):
        lines.append("  " + json.dumps(c, separators=(", ", ": ")) + ("," if i + 1 < len(data["children"]) else ""))
    lines += [" ]", "}", ""]
    return "\n".join(lines)


def dump(level):
    return dump_tree(level.build())


def main(argv):
    check = "--check" in argv
    files = [(os.path.join(OUT, "Level%02d.json" % level.number), dump(level), level) for level in levels()]
    files.append((os.path.join(ROOT, "assets", "Prefabs", "Finish", "Finish.json"), dump_tree(finish_prefab()), None))
    stale = []
    for path, text, level in files:
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                stale.append(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        if level:
            print("%s: %.0f units, thresholds %s, %d bolts" % (os.path.relpath(path, ROOT), level.z,
                                                                 level.thresholds, level.counts.get("Bolt", 0)))
    if stale:
        print("make_levels: these files differ from their descriptions; run tools/levels/make_levels.py:\n  " +
              "\n  ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
