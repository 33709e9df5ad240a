"""A man in a black tailcoat, who brings the girl her crown at the finish.

    blender -b --python tools/models/frac.py [-- --out PATH] [--skip-checks]

Builds, rigs and animates him from nothing and writes assets/Models/Frac.glb (or PATH). Shared body
pieces, rig and checks live in man.py; the file's conventions are in README.md beside this script.
"""

import math
import os
import sys

import numpy as np
from mathutils import Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402
import man as M  # noqa: E402

HEIGHT = 1.80
MEASURES = M.Measures(HEIGHT)
S = MEASURES.s

COLOURS = {
    "Coat": ("#23232B", 0.45),
    "Shirt": ("#F7F7F2", 0.5),
    "Tie": ("#101014", 0.35),
    "Skin": ("#EDC3A2", 0.55),
    "Hair": ("#6F6A69", 0.5),
    "Shoes": ("#0E0E12", 0.2),
    "Eyes": ("#231616", 0.25),
    "Highlight": ("#FFFFFF", 0.3),
    "Mouth": ("#B5645C", 0.5),
}

# The crown he carries: its base's centre between his hands (before him at chest height), and how far
# each palm is from its middle: a crown about 0.18 m across.
CROWN_HELD = np.array([0.0, -0.34, 1.15]) * S
CROWN_HALF_WIDTH = 0.095 * S


# --- the body --------------------------------------------------------------------------------------

def opening(z):
    """Half width of the white shirt and waistcoat showing down the front, to the waist."""
    return float(np.interp(z, [0.88, 1.035, 1.06, 1.15, 1.25, 1.35, 1.42, 1.46, 1.55],
                           [0.004, 0.004, 0.018, 0.026, 0.036, 0.047, 0.055, 0.050, 0.040]))


def torso_material(z, kind):
    if z > M.NECK_Z:
        return "Skin"
    if z > 1.045:
        return "Shirt" if kind == "open" else "Coat"
    return "Coat"  # trousers, as black as the coat


def build_body(m):
    s = m.s
    parts = [M.torso(m, opening, torso_material, lapel=0.006)]
    # the tails: cut away at the front above the hips, hanging behind to the backs of his knees
    for side in ("L", "R"):
        parts.append(M.coat_panel(
            m, side, top=1.075, bottom=0.50,
            front_az=lambda z: 84.0 + 68.0 * float(C.smoothstep(1.075, 0.80, z)),
            back_gap=1.5,
            radii=lambda z: (float(np.interp(z, [0.5, 0.98, 1.075], [0.184, 0.174, 0.152])), 0.112,
                             float(np.interp(z, [0.5, 0.98, 1.075], [0.145, 0.128, 0.106]))),
            thickness=0.012, material="Coat", leg_follow=(0.3, 0.55), name="Tail"))
    for side in ("L", "R"):
        parts += M.arm(m, side, "Coat", "Shirt", "Skin", cuff_style="shirt")
        parts += M.leg(m, side, [(1.0, "Coat")], "Shoes", trousers=True)
    # a wing collar, a bow tie, three studs down the shirt, a white square in the breast pocket
    collar = M.torus("Collar", np.array([0.0, 0.002, 1.468]) * s, 0.066 * s, 0.012 * s, np.eye(3), "Shirt",
                     segs=20, sides=6)
    collar.weights = {"Neck": np.full(len(collar.verts), 0.6), "Chest": np.full(len(collar.verts), 0.4)}
    parts.append(collar)
    knot_c = M.front_point(m, 0.0, 1.452, out=0.010)
    for sign in (1.0, -1.0):
        wing = C.ellipsoid("BowTie." + ("L" if sign > 0 else "R"), knot_c + np.array([0.026 * sign, 0.002, 0]) * s,
                           np.array([0.026, 0.010, 0.017]) * s, "Tie", segments=10, rings=6,
                           shape=lambda p, sg=sign: p * (1.0 + 0.45 * np.clip(p[:, [0]] * sg / (0.026 * s), 0, 1)
                                                         * np.array([0.0, 0.0, 1.0])))
        wing.set_weight("Chest")
        parts.append(wing)
    knot = C.ellipsoid("BowKnot", knot_c + np.array([0, -0.003, 0]) * s, np.array([0.010, 0.010, 0.011]) * s,
                       "Tie", segments=8, rings=5)
    knot.set_weight("Chest")
    parts.append(knot)
    for k, z in enumerate((1.375, 1.305, 1.235)):
        stud = C.ellipsoid("Stud.%d" % k, M.front_point(m, 0.0, z, out=0.002), np.array([0.006, 0.004, 0.006]) * s,
                           "Tie", segments=6, rings=4)
        stud.set_weight("Chest" if z > 1.22 else "Spine")
        parts.append(stud)
    pocket = C.ellipsoid("Pocket", M.front_point(m, 0.105, 1.335, out=0.002), np.array([0.020, 0.005, 0.011]) * s,
                         "Shirt", segments=8, rings=4)
    pocket.set_weight("Chest")
    parts.append(pocket)
    parts += build_head(m)
    return parts


def build_head(m):
    s = m.s
    head = M.Head(m)
    parts = head.build(brow_material="Hair", moustache="Hair")

    def line(az):
        """Short at the sides and back, clear of the ears."""
        a = abs((az + math.pi) % (2 * math.pi) - math.pi)
        back = (1.0 - math.cos(a)) / 2.0
        side = math.exp(-((a - 1.6) ** 2) * 3.0)
        return math.radians(40.0 + 72.0 * back ** 0.9 + 10.0 * side - 14.0 * side * (1.0 - back))
    cap = head.cap(line, 0.016 * s, fuller_back=0.02)
    # a little lift over the forehead, swept to one side
    c = head.c
    local = cap.verts - c
    front = np.clip(-local[:, 1] / head.r[1], 0.0, 1.0) * np.clip(local[:, 2] / head.r[2], 0.0, 1.0)
    cap.verts = cap.verts + np.outer(front ** 2 * (1.0 + 0.6 * np.tanh(local[:, 0] / (0.05 * s))), [0, 0, 0.010 * s])
    parts.append(cap)
    return parts


def build(m):
    C.clear_scene()
    parts = build_body(m)
    used = set()
    for p in parts:
        used.update(p.face_materials or [p.material_name])
    mats = [C.material(n, col, rough) for n, (col, rough) in COLOURS.items() if n in used]
    body, ranges = C.build_mesh("Frac", parts, mats)
    arm = C.build_armature("FracRig", M.bone_table(m))
    C.skin_to(body, arm)
    # where the crown rides: worked out from the pose that holds it, so that in that pose the bone sits
    # at the middle of the crown's base and points straight up (glTF: its Y up, its Z to his front)
    rig = C.Rig(arm)
    turns, heads = rig.solve(crown_pose(M.standing(), CROWN_HELD))
    q = turns["Hand.R"].inverted()
    head = rig.head["Hand.R"] + q @ (Vector(tuple(CROWN_HELD)) - heads["Hand.R"])
    up = q @ Vector((0.0, 0.0, 1.0))
    front = q @ Vector((0.0, -1.0, 0.0))  # and its Z to his front, where the crown's front faces
    M.add_bone(arm, "CrownHold.R", head, head + up * 0.08 * m.s, "Hand.R", z_axis=front)
    return body, arm, ranges


# --- clips -----------------------------------------------------------------------------------------

CLIPS = [
    # name, frames, loops
    ("Idle", 60, True),
    ("IdleWithCrown", 60, True),
    ("OnWalk", 30, True),
    ("OnGiveCrown", 60, False),
    ("FullTurn", 45, False),
]

FINGERS = (0.0, -0.55, 0.83)   # holding the crown: fingers up and forward along its sides


def crown_pose(pose, crown, spread=0.0, lift=0.0):
    """Both hands at the sides of a crown whose base's centre is at `crown`, palms towards it.
    spread opens the hands away from it (letting go), lift raises them off it."""
    m = MEASURES
    for side, sign in (("L", 1.0), ("R", -1.0)):
        palm_target = np.array([-sign, 0.0, 0.0])   # the palm faces the crown
        palm = np.array(crown) + np.array([sign * (CROWN_HALF_WIDTH + spread), 0.0, 0.030 * S + lift])
        fingers = np.array(FINGERS)
        fingers /= np.linalg.norm(fingers)
        wrist = palm - palm_target * 0.021 * S - fingers * 0.070 * S
        pose["UpperArm." + side] = ("ik", tuple(wrist), (sign * 1.0, 0.6, -1.0))
        pose["Hand." + side] = ("point", tuple(fingers), tuple(m.palm_normal(side)), tuple(palm_target))
        pose.pop("LowerArm." + side, None)
    return pose


def idle_pose(p):
    ph = M.TAU * p
    pose = M.standing(breath=math.sin(2 * ph), sway=0.6 * math.sin(ph), elbow=10.0)
    pose["Head"] = ("rot", (1.0 * math.sin(2 * ph), 0.8 * math.sin(ph), 1.5 * math.sin(ph + 0.8)))
    return pose


def idle_crown_pose(p):
    ph = M.TAU * p
    pose = M.standing(breath=math.sin(2 * ph), sway=0.5 * math.sin(ph))
    pose["Head"] = ("rot", (4.0 + 1.0 * math.sin(2 * ph), 0.0, 1.0 * math.sin(ph + 0.8)))
    return crown_pose(pose, CROWN_HELD + np.array([0.0, 0.0, 0.004 * math.sin(2 * ph)]))


def walk_pose(p):
    """An unhurried, upright walk, the crown carried steadily before him."""
    pose = M.walk_pose(MEASURES, p, stride=0.13, lift=0.05, arms=None, lean=0.0, turn=2.5, straight=0.993)
    pose["Head"] = ("rot", (3.0, 0.0, 0.0))
    return crown_pose(pose, CROWN_HELD + np.array([0.0, 0.0, pose["offset"][2]]))


# the crown goes onto a head about 0.3 m below his own (its base at 1.49 m) of someone standing just
# in front of him
CROWN_ABOVE = np.array([0.0, -0.45, 1.62])
CROWN_PLACED = np.array([0.0, -0.46, 1.49])


def give_pose(u):
    """Lifts the crown forward and up, lowers it onto her head, lets go, and brings his arms down."""
    up = M.ease(u, 0.08, 0.45)
    down = M.ease(u, 0.45, 0.62)
    crown = CROWN_HELD + (CROWN_ABOVE - CROWN_HELD) * up + (CROWN_PLACED - CROWN_ABOVE) * down
    lean = 8.0 * M.ease(u, 0.1, 0.5) * (1.0 - M.ease(u, 0.72, 1.0))
    pose = M.standing()
    pose["Spine"] = ("rot", (lean * 0.6, 0.0, 0.0))
    pose["Chest"] = ("rot", (lean * 0.4, 0.0, 0.0))
    pose["Head"] = ("rot", (4.0 + 10.0 * up - 4.0 * down, 0.0, 0.0))
    let_go = M.ease(u, 0.62, 0.72)
    pose = crown_pose(pose, crown, spread=0.05 * S * let_go, lift=0.03 * S * let_go)
    lower = M.ease(u, 0.72, 0.97)
    if lower <= 0.0:
        return pose
    # the hands come down by his sides along a path, not by blending turns, which would swing the
    # arms round whichever way is shorter for each
    _turns, heads = RIG.solve(crown_pose(dict(pose), crown, spread=0.05 * S, lift=0.03 * S))
    rest_turns, rest_heads = RIG.solve(idle_pose(0.0))
    for side, sign in (("L", 1.0), ("R", -1.0)):
        start = np.array(heads["Hand." + side])
        end = np.array(rest_heads["Hand." + side])
        mid = 0.5 * (start + end) + np.array([sign * 0.12, -0.10, 0.0]) * S
        w = lower
        wrist = (1 - w) ** 2 * start + 2 * (1 - w) * w * mid + w ** 2 * end
        pose["UpperArm." + side] = ("ik", tuple(wrist), (sign * (1.0 - 0.5 * w), 0.6 + 0.4 * w, -1.0 + 0.6 * w))
        q = rest_turns["Hand." + side]
        fingers_end = q @ RIG.dir["Hand." + side]
        palm_end = q @ Vector(tuple(MEASURES.palm_normal(side)))
        fingers = M.lerp3(FINGERS, tuple(fingers_end), w)
        palm = M.lerp3((-sign, 0.0, 0.0), tuple(palm_end), w)
        pose["Hand." + side] = ("point", fingers, tuple(MEASURES.palm_normal(side)), palm)
    return pose


def turn_pose(u):
    """A full turn on the spot, in four small steps."""
    pose = idle_pose(0.0)
    angle = 360.0 * M.ease(u, 0.0, 1.0)
    pose["Hips"] = ("rot", (0.0, 0.0, angle))
    steps = 4.0
    for side, shift in (("L", 0.0), ("R", 0.5)):
        k = (u * steps / 2.0 + shift * 0.5) % 1.0
        lift_ = max(0.0, math.sin(math.pi * 2.0 * k)) * math.sin(math.pi * u) ** 0.5
        pose["UpperLeg." + side] = ("rot", (-8.0 * lift_, 0.0, 0.0))
        pose["LowerLeg." + side] = ("rot", (18.0 * lift_, 0.0, 0.0))
        pose["Foot." + side] = ("rot", (-6.0 * lift_, 0.0, 0.0))
    return pose


def clip_keys(name, frames):
    loops = {"Idle": idle_pose, "IdleWithCrown": idle_crown_pose, "OnWalk": walk_pose}
    if name in loops:
        return C.sampled_keys(frames, loops[name])
    keys = []
    for f in range(frames + 1):
        u = f / frames
        if name == "FullTurn":
            keys.append((f, turn_pose(u)))
            continue
        # giving the crown ends on the Idle pose, arms down: the last few frames settle into it
        pose = give_pose(u)
        w = M.ease(u, 0.9, 1.0)
        keys.append((f, pose if w <= 0.0 else {"blend": (pose, idle_pose(0.0), w)}))
    return keys


CLOTH = ["Tail."]  # what his legs must stay in front of


RIG = None


def make():
    """Builds him and his clips; returns the mesh, the armature and the parts' ranges."""
    global RIG
    body, arm, ranges = build(MEASURES)
    RIG = C.Rig(arm)
    M.make_clips(RIG, CLIPS, clip_keys)
    return body, arm, ranges


def main():
    out = C.output_path("Frac.glb")
    body, arm, ranges = make()
    M.finish("frac", body, arm, ranges, CLIPS, MEASURES, CLOTH, out)


if __name__ == "__main__":
    main()
