"""The pick-ups: the bolt of fabric that lengthens the train and the gem that gives a colour.

    blender -b --python tools/models/pickups.py [-- --out FOLDER]   # FabricBolt.glb, ColorGem.glb

Both hover: the origin is on the floor under the middle and the piece floats a little above it, so the
game can set a copy straight on the track. Each has a "Spin" clip (one turn about the vertical, 2 s).
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402

SPIN_FRAMES = 60


def spin(obj):
    P.clip("Spin", {obj: lambda f: (None, P.quat(z=360.0 * f / SPIN_FRAMES))}, SPIN_FRAMES, loop=True)


# --- the bolt of fabric -----------------------------------------------------------------------------

BOLT_WIDTH = 0.6      # along the roll's axis (across the track)
BOLT_RADIUS = 0.17
BOLT_HEIGHT = 0.42    # the roll's axis above the floor
TURNS = 3
CORE_RADIUS = 0.045


def spiral_outline(steps_per_turn=30):
    """The roll's cross-section: one strip of cloth wound `TURNS` times, its outer end at the bottom.

    Points are (y, z) about the roll's axis; the gap between windings is what draws the spiral."""
    gap = 0.013
    thick = (BOLT_RADIUS - CORE_RADIUS - gap * TURNS) / (TURNS + 1)
    pitch = thick + gap
    n = steps_per_turn * TURNS
    outer, inner = [], []
    for k in range(n + 1):
        th = 2.0 * math.pi * TURNS * k / n
        a = th - math.pi / 2.0
        r_in = CORE_RADIUS + pitch * th / (2.0 * math.pi)
        inner.append((r_in * math.cos(a), r_in * math.sin(a)))
        outer.append(((r_in + thick) * math.cos(a), (r_in + thick) * math.sin(a)))
    return outer + inner[::-1], thick


def bolt_tail(thick):
    """The loose end: leaves the bottom of the roll towards the runner and falls in soft folds."""
    half = BOLT_WIDTH / 2.0 - 0.01
    # the path of the cloth's middle in (y, z), starting on the roll's outer winding at the bottom
    start_z = BOLT_HEIGHT - BOLT_RADIUS + thick / 2.0
    path = P.spline([(-0.06, start_z), (0.0, start_z), (0.1, start_z - 0.02), (0.2, start_z - 0.1),
                     (0.28, start_z - 0.2), (0.36, start_z - 0.25), (0.44, start_z - 0.2), (0.47, start_z - 0.13)],
                    18)
    nu, nv = len(path), 9
    grid = np.zeros((nu, nv, 3))
    for i, (y, z) in enumerate(path):
        u = i / (nu - 1)
        for j in range(nv):
            v = j / (nv - 1)
            x = -half + 2.0 * half * v
            # ripples across the cloth grow towards the free end
            ripple = 0.035 * u ** 1.5 * math.sin(2.0 * math.pi * (1.5 * v + 0.15))
            grid[i, j] = (x, y + ripple * 0.5, z + ripple)
    tail = P.sheet(grid, thick * 0.8, "Fabric")
    # a white hem along the free end
    end_y = path[-4][0]
    return P.paint(tail, lambda c, n, m: "FabricEdge" if c[1] > end_y else m)


def build_bolt(out):
    P.reset()
    P.define("Fabric", "#FF6FA5", roughness=0.8)
    P.define("FabricEdge", "#FFF1F6", roughness=0.8)
    outline, thick = spiral_outline()
    half = BOLT_WIDTH / 2.0
    selvedge = 0.035
    # built along Z, then turned so the axis lies along X: (a, b, c) -> (x = c, y = a, z = b)
    roll = P.prism(outline, [-half, -half + selvedge, half - selvedge, half], "Fabric",
                   cap_mats=("FabricEdge", "FabricEdge"), band_mats=["FabricEdge", "Fabric", "FabricEdge"])
    roll.transform([[0, 0, 1], [1, 0, 0], [0, 1, 0]]).move(z=BOLT_HEIGHT)
    # the cardboard tube the cloth is wound on, standing a little proud of the ends
    core_prof = [(CORE_RADIUS * 0.55, -half - 0.025), (CORE_RADIUS + 0.004, -half - 0.025),
                 (CORE_RADIUS + 0.004, half + 0.025), (CORE_RADIUS * 0.55, half + 0.025)]
    core = P.lathe(core_prof, "FabricEdge", segments=16, closed=True)
    core.rotate("Y", 90.0).move(z=BOLT_HEIGHT)
    # fills the roll inside its last winding, so the gaps between windings read as grooves in the
    # ends instead of slits one can see through
    filler = P.cylinder(BOLT_RADIUS - thick * 0.6, BOLT_WIDTH - 0.04, "Fabric", segments=24)
    filler.move(z=-(BOLT_WIDTH - 0.04) / 2.0).rotate("Y", 90.0).move(z=BOLT_HEIGHT)
    tail = bolt_tail(thick)
    body = P.join(roll, filler, core, tail)
    obj = P.make_object("FabricBolt", body, smooth_angle=50.0)
    spin(obj)
    path = P.export(os.path.join(out, "FabricBolt.glb"))
    P.verify(path, nodes=["FabricBolt"], clips={"Spin": SPIN_FRAMES / P.FPS},
             materials=["Fabric", "FabricEdge"], max_triangles=3000)


# --- the colour gem ---------------------------------------------------------------------------------

GEM_FACETS = 10
GEM_HEIGHT = 0.5       # tip to table
GEM_LIFT = 0.12        # the tip above the floor
GEM_RADIUS = 0.2


def build_gem(out):
    P.reset()
    P.define("Pickup", "#8A7CFF", roughness=0.25)
    P.define("Metal", "#FFCB45", roughness=0.35, metallic=0.6)
    n = GEM_FACETS
    tip = GEM_LIFT
    girdle = tip + GEM_HEIGHT * 0.58
    table = tip + GEM_HEIGHT
    r = GEM_RADIUS
    # a brilliant-like cut: pavilion (tip to girdle), a short girdle, a crown with a star of facets up
    # to a flat table; alternate rings turn by half a facet so every face is a flat triangle or kite
    profile = [(0.0, tip), (r * 0.55, tip + (girdle - tip) * 0.55), (r, girdle - 0.01),
               (r, girdle + 0.015), (r * 0.78, girdle + 0.1), (r * 0.5, table), (0.0, table)]
    verts, rows = [], []
    for k, (rad, z) in enumerate(profile):
        if rad == 0.0:
            rows.append([len(verts)])
            verts.append((0.0, 0.0, z))
            continue
        turn = (math.pi / n) * (k % 2)
        start = len(verts)
        verts += [(rad * math.cos(2 * math.pi * j / n + turn), rad * math.sin(2 * math.pi * j / n + turn), z)
                  for j in range(n)]
        rows.append(list(range(start, start + n)))
    faces = []
    for k, (a, b) in enumerate(zip(rows[:-1], rows[1:])):
        for j in range(n):
            j1 = (j + 1) % n
            if len(a) == 1:
                faces.append((a[0], b[j1], b[j]))
            elif len(b) == 1:
                faces.append((a[j], a[j1], b[0]))
            elif k % 2 == 0:
                # b turned half a facet ahead of a: split each band into up and down triangles
                faces.append((a[j], a[j1], b[j]))
                faces.append((a[j1], b[j1], b[j]))
            else:
                faces.append((a[j], a[j1], b[j1]))
                faces.append((a[j], b[j1], b[j]))
    gem = P.outward(P.Mesh(verts, faces, "Pickup"))
    # a gold band round the girdle, and a small gold cap on the tip
    band = P.lathe(P.rounded_profile([(r * 0.97, girdle - 0.03), (r + 0.02, girdle - 0.03),
                                      (r + 0.02, girdle + 0.035), (r * 0.97, girdle + 0.035)], 0.008, 2),
                   "Metal", segments=2 * n, closed=True)
    body = P.join(gem, band)
    obj = P.make_object("ColorGem", body, smooth_angle=5.0)
    spin(obj)
    path = P.export(os.path.join(out, "ColorGem.glb"))
    P.verify(path, nodes=["ColorGem"], clips={"Spin": SPIN_FRAMES / P.FPS},
             materials=["Pickup", "Metal"], max_triangles=3000)


def main():
    out = P.output_dir()
    build_bolt(out)
    build_gem(out)


main()
