"""The swing set that flies the runner over a gap.

    blender -b --python tools/models/swing.py [-- --out FOLDER]   # Swing.glb, SwingSeat.glb

Swing.glb: "Frame" (two A-frames 7 apart either side of the track and the top beam 4.5 up).
SwingSeat.glb, the part that flies off with her: "Seat" (origin at the seat's middle; its top 1.0
above the floor) and under it the empty "SitPoint" on the seat's top centre, the empty "Feet" 0.85
below it (where her feet go when she sits), and "RopeL" and "RopeR" (origins where they hang from
the beam). Left is +x, the runner's left.

The ropes sit 0.3 either side of the middle, where the runner's hands are in her "Swing" clip.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402

FRAME_X = 3.5          # the A-frames, either side of the middle
BEAM_Z = 4.5           # the top beam's axis
LEG_SPREAD = 1.5       # each leg's foot from the middle, along the track
ROPE_X = 0.3
SEAT_TOP = 1.0
SEAT_W, SEAT_D, SEAT_T = 0.92, 0.42, 0.08
CUSHION_T = 0.07
FEET_BELOW_TOP = 0.85  # where her feet are when she sits in her "Swing" clip


def frame():
    pieces = []
    r_leg = 0.09
    for side in (-1.0, 1.0):
        x = side * FRAME_X
        top = (x, 0.0, BEAM_Z)
        for y in (-LEG_SPREAD, LEG_SPREAD):
            foot = (x, y, 0.0)
            # run the leg a little past the beam so the joint is hidden inside it
            d = [top[i] - foot[i] for i in range(3)]
            ln = math.sqrt(sum(c * c for c in d))
            end = tuple(foot[i] + d[i] * (ln + 0.05) / ln for i in range(3))
            pieces.append(P.sweep([foot, end], r_leg, "Wood", sides=10))
            # a rounded foot block
            pieces.append(P.sphere(0.16, "Frame", segments=12, rings=6, centre=(x, y * 0.99, 0.04),
                                   squash=(1.0, 1.0, 0.5)))
        # a cross bar between the legs, low enough to read as a ladder rung
        zb = 1.6
        yb = LEG_SPREAD * (1.0 - zb / BEAM_Z)
        pieces.append(P.sweep([(x, -yb - 0.05, zb), (x, yb + 0.05, zb)], 0.065, "Wood", sides=8))
        # the beam's end caps: a ball on each end
        pieces.append(P.sphere(0.19, "Frame", segments=14, rings=8, centre=(side * (FRAME_X + 0.28), 0.0, BEAM_Z)))
        # a bracket plate where the legs meet the beam
        plate = P.cylinder(0.2, 0.06, "Frame", segments=16, bevel=0.02)
        plate.move(z=-0.03).rotate("Y", 90.0).move(x + side * 0.1, 0.0, BEAM_Z)
        pieces.append(plate)
    pieces.append(P.sweep([(-FRAME_X - 0.2, 0.0, BEAM_Z), (FRAME_X + 0.2, 0.0, BEAM_Z)], 0.12, "Wood", sides=12))
    # bunting along the beam: little pennants hanging from it
    n = 10
    for k in range(n):
        x = -FRAME_X + 0.45 + k * (2 * FRAME_X - 0.9) / (n - 1)
        if abs(x) < 0.7:
            continue  # leave the middle clear over the ropes
        tri = [(x - 0.16, BEAM_Z - 0.08), (x + 0.16, BEAM_Z - 0.08), (x, BEAM_Z - 0.45)]
        flag = P.outline_to_xz(P.prism(tri, [-0.015, 0.015], "Flag" if k % 2 == 0 else "FlagAlt"))
        pieces.append(flag)
    return P.join(*pieces)


def rope(x):
    """From the beam down into the seat, with a ring round the beam at the top."""
    top = BEAM_Z - 0.06
    bottom = SEAT_TOP - SEAT_T - CUSHION_T / 2
    r = P.sweep([(x, 0.0, top), (x, 0.0, bottom)], 0.035, "Rope", sides=8)
    ring = P.torus(0.16, 0.035, "Rope", segments=14, sides=6)
    ring.rotate("Y", 90.0).move(x, 0.0, BEAM_Z)
    # a knot under the seat
    knot = P.sphere(0.055, "Rope", segments=10, rings=6, centre=(x, 0.0, bottom - 0.06))
    return P.join(r, ring, knot)


def seat():
    board_z = SEAT_TOP - CUSHION_T - SEAT_T / 2
    board = P.box((SEAT_W, SEAT_D, SEAT_T), "Wood", bevel=0.03, segments=2, centre=(0.0, 0.0, board_z))
    cushion = P.box((SEAT_W - 0.1, SEAT_D - 0.06, CUSHION_T + 0.03), "SeatCushion", bevel=0.045, segments=3,
                    centre=(0.0, 0.0, SEAT_TOP - (CUSHION_T + 0.03) / 2))
    # tufting buttons on the cushion
    buttons = [P.sphere(0.022, "Frame", segments=8, rings=4, centre=(bx, 0.0, SEAT_TOP - 0.004))
               for bx in (-0.2, 0.0, 0.2)]
    return P.join(board, cushion, *buttons)


def materials():
    P.define("Wood", "#E9A66C", roughness=0.7)
    P.define("Frame", "#FF5E8E", roughness=0.5)
    P.define("Rope", "#FFF0D2", roughness=0.9)
    P.define("SeatCushion", "#FF8DB8", roughness=0.85)
    P.define("Flag", "#7FD8C0", roughness=0.8)
    P.define("FlagAlt", "#FFD35C", roughness=0.8)


def build(out):
    P.reset()
    materials()
    P.make_object("Frame", frame(), smooth_angle=45.0)
    path = P.export(os.path.join(out, "Swing.glb"))
    P.verify(path, nodes=["Frame"], materials=["Wood"], max_triangles=3000)

    # The part that flies: the seat carries its ropes, so it leaves the frame as one piece.
    P.reset()
    materials()
    seat_mid = SEAT_TOP - (CUSHION_T + SEAT_T) / 2
    s = P.make_object("Seat", seat(), pivot=(0.0, 0.0, seat_mid))
    P.make_empty("SitPoint", (0.0, 0.0, SEAT_TOP), parent=s)
    P.make_empty("Feet", (0.0, 0.0, SEAT_TOP - FEET_BELOW_TOP), parent=s)
    P.make_object("RopeL", rope(ROPE_X), pivot=(ROPE_X, 0.0, BEAM_Z), parent=s)
    P.make_object("RopeR", rope(-ROPE_X), pivot=(-ROPE_X, 0.0, BEAM_Z), parent=s)
    path = P.export(os.path.join(out, "SwingSeat.glb"))
    P.verify(path, nodes=["Seat", "SitPoint", "Feet", "RopeL", "RopeR"],
             materials=["Rope", "SeatCushion"], max_triangles=3000)


build(P.output_dir())
