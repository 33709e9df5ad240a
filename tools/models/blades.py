"""The cutting obstacles: the sliding saw and the guillotine.

    blender -b --python tools/models/blades.py [-- --out FOLDER]   # Saw.glb, Guillotine.glb

Saw: node "Rail" (a low housing across the track, its slot along x) and node "Blade" (origin at the
hub; the disc lies across the track, so its spin axis is its local z, towards the runner). The game
spins the blade and slides it along x; at rest it stands in the middle, its lower part in the slot.

Guillotine: node "Frame" (two posts 6.4 apart, a beam on top) and node "Blade" (origin at its middle),
which the game moves up and down. At rest the blade hangs raised, just under the beam.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402


# --- the saw ----------------------------------------------------------------------------------------

SAW_RADIUS = 0.7          # to the tips of the teeth
SAW_TEETH = 22
SAW_CENTRE = 0.5          # the hub above the floor
RAIL_LENGTH = 6.4
RAIL_HEIGHT = 0.26
RAIL_DEPTH = 0.42
SLOT = 0.12


def saw_blade():
    """Built in the XZ plane about the origin (Blender's Y is the spin axis: glTF z)."""
    root = SAW_RADIUS * 0.86
    outline = []
    step = 2.0 * math.pi / SAW_TEETH
    for i in range(SAW_TEETH):
        a = i * step
        # each tooth: up the long back to the tip, a short steep drop, and a small round gullet
        outline.append((root * math.cos(a), root * math.sin(a)))
        outline.append((root * 1.02 * math.cos(a + step * 0.35), root * 1.02 * math.sin(a + step * 0.35)))
        outline.append((SAW_RADIUS * math.cos(a + step * 0.78), SAW_RADIUS * math.sin(a + step * 0.78)))
        outline.append((root * 0.985 * math.cos(a + step * 0.9), root * 0.985 * math.sin(a + step * 0.9)))
    thick = 0.04
    disc = P.prism(outline, [-thick / 2, thick / 2], "Steel")
    P.outline_to_xz(disc)
    # the hub: a coloured boss on both faces, a steel cap and six bolt heads each side
    hub_prof = P.rounded_profile([(0.0, -0.075), (0.27, -0.075), (0.27, -0.045), (0.24, -0.035),
                                  (0.24, 0.035), (0.27, 0.045), (0.27, 0.075), (0.0, 0.075)], 0.02, 2)
    hub = P.lathe(hub_prof, "Hub", segments=24)
    cap_prof = P.rounded_profile([(0.0, -0.11), (0.1, -0.11), (0.1, 0.11), (0.0, 0.11)], 0.03, 2)
    cap = P.lathe(cap_prof, "Steel", segments=20)
    pieces = [hub, cap]
    for side in (-1.0, 1.0):
        for k in range(6):
            a = 2.0 * math.pi * k / 6 + math.pi / 6
            bolt = P.cylinder(0.028, 0.02, "Steel", segments=8)
            if side < 0:
                bolt.scale(1.0, 1.0, -1.0)
            bolt.move(0.175 * math.cos(a), 0.175 * math.sin(a), side * 0.068)
            pieces.append(bolt)
    hubs = P.join(*pieces)
    hubs.rotate("X", 90.0)  # lathe axis Z -> Y
    return P.join(disc, hubs)


def saw_rail():
    """A U-shaped housing across the track, open along its top, with rounded end blocks."""
    outer, slot, h = RAIL_DEPTH / 2.0, SLOT / 2.0, RAIL_HEIGHT
    # cross-section in (y, z), extruded along x: the slot's walls, then round the outside
    outline = [(slot, h - 0.03), (slot, 0.05), (-slot, 0.05), (-slot, h - 0.03),
               (-slot - 0.025, h), (-outer + 0.05, h), (-outer, h - 0.05), (-outer, 0.0),
               (outer, 0.0), (outer, h - 0.05), (outer - 0.05, h), (slot + 0.025, h)]
    body_len = RAIL_LENGTH - 0.5
    body = P.prism(outline, [-body_len / 2, body_len / 2], "Rail")
    P.outline_to_yz(body)
    pieces = [body]
    for side in (-1.0, 1.0):
        end = P.box((0.3, RAIL_DEPTH + 0.06, h + 0.1), "Rail", bevel=0.06, segments=2,
                    centre=(side * (RAIL_LENGTH / 2 - 0.15), 0.0, (h + 0.1) / 2))
        pieces.append(end)
        # a round stud on each end block, facing the runner and the far side
        for face in (-1.0, 1.0):
            stud = P.cylinder(0.07, 0.03, "Hub", segments=12, bevel=0.012)
            stud.rotate("X", -90.0 * face).move(side * (RAIL_LENGTH / 2 - 0.15), face * (RAIL_DEPTH / 2 + 0.02),
                                                 (h + 0.1) / 2)
            pieces.append(stud)
    return P.join(*pieces)


def build_saw(out):
    P.reset()
    P.define("Steel", "#A7B8CD", roughness=0.3, metallic=0.5)
    P.define("Hub", "#FF4D7E", roughness=0.45)
    P.define("Rail", "#FFC94A", roughness=0.6)
    P.make_object("Rail", saw_rail(), smooth_angle=40.0)
    blade = saw_blade().move(z=SAW_CENTRE)
    P.make_object("Blade", blade, pivot=(0.0, 0.0, SAW_CENTRE), smooth_angle=40.0)
    path = P.export(os.path.join(out, "Saw.glb"))
    P.verify(path, nodes=["Rail", "Blade"], materials=["Steel", "Hub", "Rail"], max_triangles=3000)


# --- the guillotine ---------------------------------------------------------------------------------

POST_X = 3.2
BEAM_Z = 3.0              # the top of the beam
BLADE_WIDTH = 6.0
BLADE_TALL = 0.6
BLADE_REST = 2.1          # the blade's middle above the floor at rest


def guillotine_frame():
    pieces = []
    post = 0.34
    for side in (-1.0, 1.0):
        x = side * POST_X
        pieces.append(P.box((post, post, BEAM_Z - 0.2), "Wood", bevel=0.04, centre=(x, 0.0, (BEAM_Z - 0.2) / 2)))
        # a stepped foot and a collar below the beam
        pieces.append(P.box((0.5, 0.5, 0.16), "Frame", bevel=0.05, centre=(x, 0.0, 0.08)))
        pieces.append(P.box((0.38, 0.38, 0.12), "Frame", bevel=0.04, centre=(x, 0.0, 0.21)))
        # the groove the blade runs in: two thin strips on the inner face
        for y in (-0.05, 0.05):
            pieces.append(P.box((0.04, 0.03, BEAM_Z - 0.55), "Frame", bevel=0.01, segments=1,
                                centre=(x - side * (post / 2 + 0.01), y, 0.3 + (BEAM_Z - 0.55) / 2)))
        # a ball on top of each post
        pieces.append(P.sphere(0.17, "Frame", segments=14, rings=8, centre=(x, 0.0, BEAM_Z + 0.16)))
    beam_len = 2 * POST_X + 0.6
    pieces.append(P.box((beam_len, 0.42, 0.3), "Wood", bevel=0.06, centre=(0.0, 0.0, BEAM_Z - 0.15)))
    pieces.append(P.box((beam_len - 0.5, 0.46, 0.08), "Frame", bevel=0.03, centre=(0.0, 0.0, BEAM_Z - 0.02)))
    # corner brackets between posts and beam
    for side in (-1.0, 1.0):
        x = side * POST_X
        br = [(0.0, 0.0), (0.0, -0.45), (0.06, -0.45), (0.45, -0.06), (0.45, 0.0)]
        bracket = P.prism([(-side * px, pz) for px, pz in br], [-0.05, 0.05], "Wood")
        P.outline_to_xz(bracket)
        bracket.move(x - side * 0.14, 0.0, BEAM_Z - 0.3)
        pieces.append(bracket)
    return P.join(*pieces)


def guillotine_blade():
    """About its own middle: a heavy bar on top, the steel below it with a slanted cutting edge."""
    half = BLADE_WIDTH / 2.0
    bar_h = 0.16
    steel_h = BLADE_TALL
    top = (bar_h + steel_h) / 2.0
    bar = P.box((BLADE_WIDTH, 0.16, bar_h), "Frame", bevel=0.04, centre=(0.0, 0.0, top - bar_h / 2))
    # the steel: full height at -x, a third shorter at +x, its lower edge ground to a bevel
    z0 = top - bar_h + 0.02
    low_l = z0 - steel_h
    low_r = z0 - steel_h * 0.55
    t = 0.07
    edge = 0.16
    outline = [(-half + 0.05, z0), (half - 0.05, z0), (half - 0.05, low_r), (-half + 0.05, low_l)]
    # body of the blade as a prism across y, and the bevel as a wedge that thins to the edge
    body = P.prism([(x, z + (edge if k >= 2 else 0.0)) for k, (x, z) in enumerate(outline)], [-t / 2, t / 2],
                   "Steel")
    P.outline_to_xz(body)
    # the wedge: from the body's lower edge down to a thin edge
    verts = []
    for (x, z) in ((-half + 0.05, low_l), (half - 0.05, low_r)):
        verts += [(x, -t / 2, z + edge), (x, t / 2, z + edge), (x, 0.006, z), (x, -0.006, z)]
    faces = [(0, 1, 2, 3), (7, 6, 5, 4), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)]
    wedge = P.outward(P.Mesh(verts, faces, "Steel"))
    # rivets fixing the steel to the bar, on both faces
    rivets = []
    for k in range(7):
        x = -half + 0.45 + k * (BLADE_WIDTH - 0.9) / 6
        for face in (-1.0, 1.0):
            r = P.sphere(0.045, "Frame", segments=8, rings=4, centre=(x, face * t / 2, z0 - 0.09),
                         squash=(1.0, 0.5, 1.0))
            rivets.append(r)
    return P.join(bar, body, wedge, *rivets)


def build_guillotine(out):
    P.reset()
    P.define("Wood", "#E6A26A", roughness=0.7)
    P.define("Frame", "#E3496F", roughness=0.55)
    P.define("Steel", "#A7B8CD", roughness=0.3, metallic=0.5)
    P.make_object("Frame", guillotine_frame(), smooth_angle=40.0)
    blade = guillotine_blade().move(z=BLADE_REST)
    P.make_object("Blade", blade, pivot=(0.0, 0.0, BLADE_REST), smooth_angle=8.0)
    path = P.export(os.path.join(out, "Guillotine.glb"))
    P.verify(path, nodes=["Frame", "Blade"], materials=["Wood", "Frame", "Steel"], max_triangles=3000)


def main():
    out = P.output_dir()
    build_saw(out)
    build_guillotine(out)


main()
