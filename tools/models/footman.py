"""A footman in livery, who carries the girl's train at the finish.

    blender -b --python tools/models/footman.py [-- --out PATH] [--skip-checks]

Builds, rigs and animates him from nothing and writes assets/Models/Footman.glb (or PATH). Shared body
pieces, rig and checks live in man.py; the file's conventions are in README.md beside this script.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402
import man as M  # noqa: E402

HEIGHT = 1.75
MEASURES = M.Measures(HEIGHT)

COLOURS = {
    "Livery": ("#1E3A8C", 0.55),
    "Trim": ("#E8B83A", 0.35),
    "Waistcoat": ("#B3263A", 0.5),
    "Skin": ("#F2C6A2", 0.55),
    "Gloves": ("#FBFAF4", 0.5),
    "Hair": ("#ECEAE6", 0.6),
    "Shoes": ("#1B1A20", 0.3),
    "Eyes": ("#231616", 0.25),
    "Highlight": ("#FFFFFF", 0.3),
    "Mouth": ("#B5645C", 0.5),
}


# --- the body --------------------------------------------------------------------------------------

def opening(z):
    """Half width of the coat's open front: the waistcoat shows from the cravat to the waist."""
    return float(np.interp(z, [0.88, 1.06, 1.20, 1.30, 1.40, 1.46, 1.55],
                           [0.070, 0.078, 0.064, 0.056, 0.050, 0.045, 0.040]))


def torso_material(z, kind):
    if z > M.NECK_Z:
        return "Skin"
    if z > 1.062:
        return {"open": "Waistcoat", "edge": "Trim", "coat": "Livery"}[kind]
    return "Waistcoat" if z > 0.975 else "Livery"  # the waistcoat's skirt, then breeches


def build_body(m):
    s = m.s
    parts = [M.torso(m, opening, torso_material)]
    # the coat's skirts, open at the front and split at the back, edged in gold, to the knee
    for side in ("L", "R"):
        parts.append(M.coat_panel(
            m, side, top=1.075, bottom=0.53,
            front_az=lambda z: 30.0 + 28.0 * float(C.smoothstep(1.075, 0.53, z)),
            back_gap=1.2,
            radii=lambda z: (0.160 + 0.17 * (1.075 - z), 0.108 + 0.15 * (1.075 - z), 0.118 + 0.17 * (1.075 - z)),
            thickness=0.008, material="Livery", edge_material="Trim", hem_material="Trim", leg_follow=(0.3, 0.8)))
    for side in ("L", "R"):
        parts += M.arm(m, side, "Livery", "Trim", "Gloves", cuff_style="turned")
        tk = np.linalg.norm(m.knee - m.hip) / np.linalg.norm(m.ankle - m.hip)
        parts += M.leg(m, side, [(tk + 0.07, "Livery"), (tk + 0.10, "Trim"), (1.0, "Gloves")], "Shoes",
                       buckle="Trim")
    # gold buttons down both edges of the coat
    for sign in (1.0, -1.0):
        for k, z in enumerate((1.385, 1.315, 1.245, 1.175, 1.105)):
            x = sign * (opening(z) + 0.024)
            b = C.ellipsoid("Button", M.front_point(m, x, z, out=0.004), np.array([0.009, 0.006, 0.009]) * s,
                            "Trim", segments=6, rings=3)
            b.set_weight("Chest" if z > 1.22 else "Spine")
            parts.append(b)
    # a gold collar standing round the neck, and a white cravat falling over the waistcoat
    collar = M.torus("Collar", np.array([0.0, 0.002, 1.466]) * s, 0.068 * s, 0.014 * s, np.eye(3), "Trim",
                     segs=20, sides=6, squash=(1.0, 1.0))
    collar.weights = {"Neck": np.full(len(collar.verts), 0.5), "Chest": np.full(len(collar.verts), 0.5)}
    cravat = C.ellipsoid("Cravat", M.front_point(m, 0.0, 1.452, out=0.004), np.array([0.026, 0.014, 0.020]) * s,
                         "Gloves", segments=10, rings=6)
    cravat.set_weight("Chest")
    parts += [collar, cravat]
    # the jabot: a frill of lace falling from the cravat, widening as it goes
    def frill(p):
        p = p.copy()
        below = np.clip(-p[:, 2] / (0.056 * s), 0.0, 1.0)
        th = np.arctan2(p[:, 2], p[:, 0])
        p[:, 0] *= (1.0 + 0.55 * below) * (1.0 + 0.10 * np.cos(9.0 * th))
        return p
    jabot = C.ellipsoid("Jabot", M.front_point(m, 0.0, 1.395, out=0.011), np.array([0.022, 0.010, 0.056]) * s,
                        "Gloves", segments=16, rings=8, shape=frill, rotation=C.euler(-10.0, 0.0, 0.0).to_matrix())
    jabot.set_weight("Chest")
    parts.append(jabot)
    parts += build_head(m)
    return parts


def build_head(m):
    s = m.s
    head = M.Head(m)
    parts = head.build(brow_material="Eyes")
    parts = [p for p in parts if not p.name.startswith("Ear.")]  # the wig's rolls cover his ears

    def line(az):
        back = (1.0 - math.cos(az)) / 2.0
        return math.radians(40.0 + 88.0 * back ** 0.8)
    parts.append(head.cap(line, 0.017 * s, name="Wig"))
    c, r = head.c, head.r
    # a powdered wig: a roll of curls over each ear and a short queue tied at the nape
    for sign in (1.0, -1.0):
        side = "L" if sign > 0 else "R"
        pts = [c + np.array([sign * (r[0] - 0.006 * s), -0.040 * s, -0.010 * s]),
               c + np.array([sign * (r[0] + 0.004 * s), 0.012 * s, -0.016 * s]),
               c + np.array([sign * (r[0] - 0.010 * s), 0.068 * s, -0.012 * s])]
        roll, _t = C.sweep("Roll." + side, pts, [0.017 * s, 0.019 * s, 0.017 * s], "Hair", segments=10, samples=4)
        roll.set_weight("Head")
        parts.append(roll)
    root, n = head.on(118.0, 180.0, 0.012 * s)
    pts = [root - n * 0.02 * s, root + np.array([0, 0.030, -0.040]) * s, root + np.array([0, 0.036, -0.110]) * s,
           root + np.array([0, 0.030, -0.165]) * s]
    queue, t = C.sweep("Queue", pts, [0.020 * s, 0.024 * s, 0.020 * s, 0.012 * s], "Hair", segments=10, samples=3)
    queue.weights = C.chain_weights(t, [("Head", 0.35, 0.1), ("Neck", 9.0, 0.0)])
    parts.append(queue)
    bow_c = root + np.array([0, 0.028, -0.030]) * s
    for sign in (1.0, -1.0):
        loop = C.ellipsoid("Ribbon." + ("L" if sign > 0 else "R"), bow_c + np.array([0.026 * sign, 0.010, 0.004]) * s,
                           np.array([0.024, 0.010, 0.016]) * s, "Shoes", segments=8, rings=5)
        loop.set_weight("Head")
        parts.append(loop)
    knot = C.ellipsoid("RibbonKnot", bow_c + np.array([0, 0.012, 0]) * s, np.array([0.011, 0.010, 0.012]) * s,
                       "Shoes", segments=8, rings=5)
    knot.set_weight("Head")
    parts.append(knot)
    return parts


def build(m):
    C.clear_scene()
    parts = build_body(m)
    used = set()
    for p in parts:
        used.update(p.face_materials or [p.material_name])
    mats = [C.material(n, col, rough) for n, (col, rough) in COLOURS.items() if n in used]
    body, ranges = C.build_mesh("Footman", parts, mats)
    palm = m.palm("R")
    d = m.arm_dir * np.array([-1.0, 1.0, 1.0])
    # where the train is held: the middle of his right palm, pointing along the fingers
    grip = [("HandGrip.R", tuple(palm), tuple(palm + d * 0.05 * m.s), "Hand.R")]
    arm = C.build_armature("FootmanRig", M.bone_table(m, grip))
    C.skin_to(body, arm)
    return body, arm, ranges


# --- clips -----------------------------------------------------------------------------------------

CLIPS = [
    # name, frames, loops
    ("Idle", 60, True),
    ("Clapping", 30, True),
    ("Moving", 30, True),
    ("PickUpDress", 30, False),
    ("WalkHolding", 30, True),
]

RIG = None
M_ = MEASURES  # short for the poses below


def idle_pose(p):
    ph = M.TAU * p
    pose = M.standing(breath=math.sin(2 * ph), sway=math.sin(ph))
    pose["Head"] = ("rot", (1.0 * math.sin(2 * ph), 1.2 * math.sin(ph), 2.0 * math.sin(ph + 0.8)))
    return pose


def clap_pose(p):
    """Two claps a second, hands meeting in front of his chest, fingers up and forward."""
    s = M_.s
    ph = 2.0 * M.TAU * p
    open_ = (0.5 - 0.5 * math.cos(ph)) ** 0.7   # quick to meet, slower to part
    pose = M.standing(breath=0.3 * math.sin(ph))
    pose["Chest"] = ("rot", (1.5 * (1.0 - open_), 0.0, 0.0))
    pose["Head"] = ("rot", (2.0 * (1.0 - open_), 0.0, 0.0))
    wrist = (0.034 + 0.16 * open_, -0.300 - 0.02 * open_, 1.265 + 0.03 * open_)
    fingers = (-0.10 - 0.25 * open_, -0.70, 0.70)
    pose["UpperArm.L"] = ("ik", tuple(np.array(wrist) * s), (1.0, 0.35, -1.0))
    pose["Hand.L"] = ("point", fingers, tuple(M_.palm_normal("L")), (-1.0, -0.15 * open_, 0.0))
    pose["UpperArm.R"] = ("ik", tuple(np.array(C.mirror_dir(wrist)) * s), (-1.0, 0.35, -1.0))
    pose["Hand.R"] = ("point", C.mirror_dir(fingers), tuple(M_.palm_normal("R")), (1.0, -0.15 * open_, 0.0))
    for side in ("L", "R"):
        pose.pop("LowerArm." + side, None)
    return pose


def moving_pose(p):
    return M.walk_pose(M_, p, stride=0.21, lift=0.08, arms=22.0, lean=3.0)


HOLD_WRIST = (-0.25, -0.34, 1.04)     # his right wrist with the train in hand, about waist height
HOLD_POLE = (-0.35, 1.0, -0.7)        # the elbow back by his side
HOLD_FINGERS = (-0.10, -0.80, -0.55)  # fingers forward and down, pinching the hem
HOLD_PALM = (0.45, 0.0, -0.9)         # palm turned in and down, over the cloth


def holding_arm(pose, bob=0.0):
    s = M_.s
    w = np.array(HOLD_WRIST) * s + np.array([0.0, 0.0, bob])
    pose["UpperArm.R"] = ("ik", tuple(w), HOLD_POLE)
    pose["Hand.R"] = ("point", HOLD_FINGERS, tuple(M_.palm_normal("R")), HOLD_PALM)
    pose.pop("LowerArm.R", None)
    return pose


def walk_holding_pose(p):
    pose = M.walk_pose(M_, p, stride=0.17, lift=0.06, arms=14.0, lean=2.0)
    return holding_arm(pose, bob=pose["offset"][2])


def pick_up_pose(u):
    """Stooping to take up the hem with his right hand, then rising with it to waist height."""
    s = M_.s
    down = M.ease(u, 0.0, 0.40) * (1.0 - M.ease(u, 0.48, 0.95))
    pose = M.standing()
    pose["offset"] = (0.0, 0.0, -0.20 * s * down)
    pose["Spine"] = ("rot", (40.0 * down, 0.0, -8.0 * down))
    pose["Chest"] = ("rot", (24.0 * down, 0.0, -6.0 * down))
    pose["Neck"] = ("rot", (-6.0 * down, 0.0, 0.0))
    pose["Head"] = ("rot", (-10.0 * down, 0.0, 0.0))
    for side, sign in (("L", 1.0), ("R", -1.0)):
        ankle = M_.ankle * np.array([sign, 1.0, 1.0])
        pose["UpperLeg." + side] = ("ik", tuple(ankle), (0.0, -1.0, 0.1))
        pose["Foot." + side] = ("aim", tuple(M_.toe * np.array([sign, 1, 1]) - ankle))
    # the right hand: down to the hem, then up with it
    _turns, heads = RIG.solve(M.standing())
    start = np.array(heads["Hand.R"])
    hem = np.array([-0.22, -0.46, 0.30]) * s
    hold = np.array(HOLD_WRIST) * s
    reach = M.ease(u, 0.0, 0.40)
    rise = M.ease(u, 0.48, 0.95)
    w = start + (hem - start) * reach + (hold - hem) * rise
    pose["UpperArm.R"] = ("ik", tuple(w), tuple(M.lerp3((-1.0, 0.5, -0.6), HOLD_POLE, rise)))
    fingers = M.lerp3((-0.05, -0.45, -1.0), HOLD_FINGERS, rise)
    palm = M.lerp3((0.8, 0.3, -0.2), HOLD_PALM, rise)
    pose["Hand.R"] = ("point", fingers, tuple(M_.palm_normal("R")), palm)
    pose.pop("LowerArm.R", None)
    # the left arm goes out a little to balance him, clear of his coat as he stoops
    pose["UpperArm.L"] = ("laim", M.arm_dir(12.0 + 20.0 * down, 4.0 - 12.0 * down))
    pose["LowerArm.L"] = ("hinge", 14.0 + 16.0 * down, (0.15, -1.0, 0.0))
    return pose


def clip_keys(name, frames):
    loops = {"Idle": idle_pose, "Clapping": clap_pose, "Moving": moving_pose, "WalkHolding": walk_holding_pose}
    if name in loops:
        return C.sampled_keys(frames, loops[name])
    # PickUpDress ends on WalkHolding's first pose, so the walk takes over without a jump
    end = walk_holding_pose(0.0)
    keys = []
    for f in range(frames + 1):
        u = f / frames
        pose = pick_up_pose(u)
        w = M.ease(u, 0.78, 1.0)
        keys.append((f, pose if w <= 0.0 else {"blend": (pose, end, w)}))
    return keys


CLOTH = ["CoatSkirt."]  # what his legs must stay behind


def make():
    """Builds him and his clips; returns the mesh, the armature and the parts' ranges."""
    global RIG
    body, arm, ranges = build(MEASURES)
    RIG = C.Rig(arm)
    M.make_clips(RIG, CLIPS, clip_keys)
    return body, arm, ranges


def main():
    out = C.output_path("Footman.glb")
    body, arm, ranges = make()
    M.finish("footman", body, arm, ranges, CLIPS, MEASURES, CLOTH, out)


if __name__ == "__main__":
    main()
