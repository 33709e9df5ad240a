"""A searchlight on a stand, for the finish.

    blender -b --python tools/models/searchlight.py [-- --out FOLDER]   # Searchlight.glb

Nodes: "Stand" (base and column), under it "Head" (origin on the turntable 0.8 up: the fork that
turns about the vertical), under that "Lamp" (origin on the tilt axis across the fork, 1.22 up: the
drum, pointing forward and 40 degrees up) and under that "Beam" (origin on the lens: a cone of light
8 long; its material "Beam" is unlit and see-through). Clip "Light" (3 s loop): the head sweeps 35
degrees either way about the vertical while the lamp nods 10 degrees up and down twice a sweep.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402

TURN_Z = 0.8            # the turntable on top of the column: the head turns about the vertical here
TRUNNION_Z = 1.22       # the lamp's tilt axis, across the fork's arms
ELEVATION = 40.0        # degrees above the horizontal, forward (Blender -Y, glTF +z)
DRUM_R = 0.24
DRUM_BACK = -0.22       # along the lamp's axis from the drum's middle
DRUM_FRONT = 0.26
ARM_X = DRUM_R + 0.07
BEAM_LENGTH = 8.0
BEAM_END_RADIUS = 1.25
LIGHT_FRAMES = 90


def aim(mesh):
    """A piece built along +Z (the lamp's axis) turned to point forward and up, about the origin."""
    return mesh.rotate("X", 90.0 - ELEVATION)  # +Z tips towards -Y


def stand():
    base = P.lathe(P.rounded_profile([(0.0, 0.0), (0.42, 0.0), (0.42, 0.1), (0.3, 0.18), (0.12, 0.22),
                                      (0.0, 0.22)], 0.03, 1), "Body", segments=20)
    ring = P.lathe(P.rounded_profile([(0.36, 0.09), (0.44, 0.09), (0.44, 0.13), (0.36, 0.13)], 0.015, 1),
                   "Gold", segments=20, closed=True)
    column = P.cylinder(0.07, TURN_Z - 0.2, "Body", segments=14, z=0.2)
    collar = P.cylinder(0.16, 0.05, "Gold", segments=18, bevel=0.015, z=TURN_Z - 0.05)
    return P.join(base, ring, column, collar)


def fork():
    """The part that turns about the vertical: a plate on the turntable and two arms up to the tilt axis."""
    plate = P.box((2 * ARM_X + 0.08, 0.2, 0.07), "Body", bevel=0.025, centre=(0.0, 0.0, TURN_Z + 0.035))
    pieces = [plate]
    for side in (-1.0, 1.0):
        h = TRUNNION_Z - TURN_Z + 0.02
        pieces.append(P.box((0.07, 0.14, h), "Body", bevel=0.025, centre=(side * ARM_X, 0.0, TURN_Z + h / 2)))
        knob = P.cylinder(0.065, 0.05, "Gold", segments=14, bevel=0.015)
        knob.rotate("Y", 90.0 * side).move(side * (ARM_X + 0.02), 0.0, TRUNNION_Z)
        pieces.append(knob)
    return P.join(*pieces)


def lamp():
    """The drum about its tilt axis (the origin here), pointing forward and up."""
    drum_prof = P.rounded_profile([(0.0, DRUM_BACK - 0.06), (DRUM_R * 0.75, DRUM_BACK - 0.06),
                                   (DRUM_R, DRUM_BACK + 0.04), (DRUM_R, DRUM_FRONT), (DRUM_R * 0.82, DRUM_FRONT),
                                   (DRUM_R * 0.82, DRUM_FRONT - 0.02), (0.0, DRUM_FRONT - 0.02)], 0.03, 1)
    drum = P.lathe(drum_prof, "Body", segments=20)
    rim = P.lathe(P.rounded_profile([(DRUM_R * 0.8, DRUM_FRONT - 0.06), (DRUM_R + 0.035, DRUM_FRONT - 0.06),
                                     (DRUM_R + 0.035, DRUM_FRONT + 0.03), (DRUM_R * 0.8, DRUM_FRONT + 0.03)],
                                    0.012, 1), "Gold", segments=20, closed=True)
    band = P.lathe([(DRUM_R - 0.01, -0.05), (DRUM_R + 0.02, -0.05), (DRUM_R + 0.02, 0.05), (DRUM_R - 0.01, 0.05)],
                   "Gold", segments=20, closed=True)
    lens = P.cylinder(DRUM_R * 0.82, 0.02, "Lens", segments=20, z=DRUM_FRONT - 0.03)
    # stubs from the drum's sides into the fork's arms
    axle = P.cylinder(0.04, 2 * ARM_X, "Gold", segments=10).move(z=-ARM_X).rotate("Y", 90.0)
    return P.join(aim(P.join(drum, rim, band, lens)), axle)


def lens_centre():
    d = np.array([0.0, -math.cos(math.radians(ELEVATION)), math.sin(math.radians(ELEVATION))])
    return np.array([0.0, 0.0, TRUNNION_Z]) + d * (DRUM_FRONT - 0.01)


def beam():
    cone = P.lathe([(0.0, 0.0), (DRUM_R * 0.78, 0.0), (BEAM_END_RADIUS, BEAM_LENGTH), (0.0, BEAM_LENGTH)],
                   "Beam", segments=20)
    return aim(cone)


def build(out):
    P.reset()
    P.define("Body", "#4F62D9", roughness=0.45)
    P.define("Gold", "#FFC53D", roughness=0.35, metallic=0.6)
    P.define_glow("Lens", "#FFF6C8")
    P.define_glow("Beam", "#FFF3B8", alpha=0.3)
    base = P.make_object("Stand", stand(), smooth_angle=40.0)
    head_obj = P.make_object("Head", fork(), pivot=(0.0, 0.0, TURN_Z), parent=base, smooth_angle=40.0)
    lamp_obj = P.make_object("Lamp", lamp().move(z=TRUNNION_Z), pivot=(0.0, 0.0, TRUNNION_Z), parent=head_obj,
                             smooth_angle=40.0)
    c = lens_centre()
    P.make_object("Beam", beam().move(*c), pivot=tuple(c), parent=lamp_obj, smooth_angle=60.0)

    def sweep(f):
        return None, P.quat(z=35.0 * math.sin(2.0 * math.pi * f / LIGHT_FRAMES))

    def nod(f):
        return None, P.quat(x=10.0 * math.sin(4.0 * math.pi * f / LIGHT_FRAMES))

    P.clip("Light", {head_obj: sweep, lamp_obj: nod}, LIGHT_FRAMES, loop=True)
    path = P.export(os.path.join(out, "Searchlight.glb"))
    P.verify(path, nodes=["Stand", "Head", "Lamp", "Beam"], clips={"Light": LIGHT_FRAMES / P.FPS},
             materials=["Body", "Gold", "Lens", "Beam"], max_triangles=3000)


build(P.output_dir())
