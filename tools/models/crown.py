"""A small golden crown, for the runner's head bone "Crown" and the gentleman at the finish.

    blender -b --python tools/models/crown.py [-- --out FOLDER]   # Crown.glb

One node "Crown", origin at the middle of its base ring; 0.25 across, about 0.17 tall. Materials
"Gold" and "Gem": five points each tipped with a pearl of gem, a gem on the band under each point.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402


RADIUS = 0.115          # the band's outer radius (0.23 across, 0.25 with the gems)
WALL = 0.012
BAND = 0.05             # the plain band's height
POINTS = 5
POINT_TALL = 0.08
SEGMENTS = 40           # around: eight per point
FRONT = -math.pi / 2.0  # one point faces the front (Blender -Y)


def height_at(theta):
    """The top edge: the band, rising to a point every 1/POINTS of a turn with a dip between."""
    u = (theta * POINTS / (2.0 * math.pi)) % 1.0
    d = abs(u - 0.5) * 2.0        # 1 at a point, 0 half way between
    return BAND + POINT_TALL * d ** 2.2


def crown_wall():
    """A closed ring wall whose top follows height_at: outer and inner faces, top and bottom rims."""
    n = SEGMENTS
    rows = 2
    verts = []
    # per angle: rows up the outer face, then down the inner face
    for k in range(n):
        th = 2.0 * math.pi * k / n
        top = height_at(th - FRONT)
        c, s = math.cos(th), math.sin(th)
        for r in range(rows + 1):
            z = top * r / rows
            flare = 1.0 + 0.12 * (z / (BAND + POINT_TALL))
            verts.append((RADIUS * flare * c, RADIUS * flare * s, z))
        for r in range(rows, -1, -1):
            z = top * r / rows
            flare = 1.0 + 0.12 * (z / (BAND + POINT_TALL))
            ri = RADIUS * flare - WALL
            verts.append((ri * c, ri * s, z))
    per = 2 * (rows + 1)
    faces = []
    for k in range(n):
        k1 = (k + 1) % n
        for j in range(per):
            j1 = (j + 1) % per
            faces.append((k * per + j, k * per + j1, k1 * per + j1, k1 * per + j))
    return P.outward(P.Mesh(verts, faces, "Gold"))


def build(out):
    P.reset()
    P.define("Gold", "#FFC53D", roughness=0.3, metallic=0.7)
    P.define("Gem", "#FF3D7F", roughness=0.2)
    pieces = [crown_wall()]
    # a rolled rim round the base and a thin bead round the top of the band
    pieces.append(P.torus(RADIUS + 0.001, 0.009, "Gold", segments=30, sides=5, centre=(0.0, 0.0, 0.009)))
    for k in range(POINTS):
        th = 2.0 * math.pi * k / POINTS + FRONT
        tip = BAND + POINT_TALL
        flare = 1.12
        c, s = math.cos(th), math.sin(th)
        # a pearl on each point
        pieces.append(P.sphere(0.014, "Gem", segments=6, rings=4,
                               centre=(RADIUS * flare * c - 0.004 * c, RADIUS * flare * s - 0.004 * s, tip + 0.01)))
        # a faceted gem on the band under each point, and a small one between points
        r_band = RADIUS * (1.0 + 0.12 * (0.028 / (BAND + POINT_TALL)))
        gem = P.sphere(0.017, "Gem", segments=6, rings=3, squash=(1.0, 0.55, 1.25))
        gem.rotate("Z", math.degrees(th) - 90.0).move(r_band * c, r_band * s, 0.03)
        pieces.append(gem)
        th2 = th + math.pi / POINTS
        small = P.sphere(0.01, "Gold", segments=6, rings=4,
                         centre=(r_band * math.cos(th2) * 1.01, r_band * math.sin(th2) * 1.01, 0.03))
        pieces.append(small)
    P.make_object("Crown", P.join(*pieces), smooth_angle=35.0)
    path = P.export(os.path.join(out, "Crown.glb"))
    P.verify(path, nodes=["Crown"], materials=["Gold", "Gem"], max_triangles=1500)


build(P.output_dir())
