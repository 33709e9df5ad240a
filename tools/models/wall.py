"""The wall panel that stands across the track and hides what comes after it.

    blender -b --python tools/models/wall.py [-- --out FOLDER]   # Wall.glb

One node "Wall", one material "Wall" (the game swaps it for a see-through one when the runner is
near), origin on the floor at the middle. About 6 wide, 2.5 tall, 0.3 thick; the same on both faces:
a plinth, three arched panels between pilasters, a cornice and a scalloped crest.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402

WIDTH = 6.0
HEIGHT = 2.5
THICK = 0.3
SLAB = 0.2          # the core; mouldings stand out from it to the full thickness


def arch_path(cx, bottom, width, spring, steps=12):
    """An upright arched opening's outline: up one side, over a round head, down the other."""
    r = width / 2.0
    pts = [(cx - r, bottom), (cx - r, spring)]
    for k in range(1, steps):
        a = math.pi - math.pi * k / steps
        pts.append((cx + r * math.cos(a), spring + r * math.sin(a)))
    pts += [(cx + r, spring), (cx + r, bottom)]
    return pts


def build(out):
    P.reset()
    P.define("Wall", "#FFB3A7", roughness=0.8)
    pieces = []
    slab_top = HEIGHT - 0.42  # the crest takes the rest
    pieces.append(P.box((WIDTH - 0.1, SLAB, slab_top), "Wall", bevel=0.02, segments=1,
                        centre=(0.0, 0.0, slab_top / 2)))
    # plinth and cornice run the full thickness
    pieces.append(P.box((WIDTH - 0.04, THICK, 0.22), "Wall", bevel=0.04, segments=2, centre=(0.0, 0.0, 0.11)))
    pieces.append(P.box((WIDTH - 0.06, THICK - 0.04, 0.06), "Wall", bevel=0.02, segments=1,
                        centre=(0.0, 0.0, 0.25)))
    pieces.append(P.box((WIDTH, THICK, 0.14), "Wall", bevel=0.04, segments=2,
                        centre=(0.0, 0.0, slab_top + 0.02)))
    # the crest: a row of half discs along the top, with a bigger one in the middle
    crest = []
    n = 9
    span = WIDTH / n
    for k in range(n):
        cx = -WIDTH / 2 + span * (k + 0.5)
        r = span * (0.5 if k == n // 2 else 0.4)
        steps = 10
        half_disc = [(cx + r * math.cos(math.pi * s / steps), slab_top + 0.09 + r * math.sin(math.pi * s / steps))
                     for s in range(steps + 1)]
        crest.append(P.outline_to_xz(P.prism(half_disc, [-SLAB / 2 + 0.02, SLAB / 2 - 0.02], "Wall")))
    pieces += crest
    # three arched panels on each face, framed by a round moulding, pilasters between them
    panels = 3
    pitch = WIDTH / panels
    for k in range(panels):
        cx = -WIDTH / 2 + pitch * (k + 0.5)
        w = pitch - 0.5
        path = arch_path(cx, 0.34, w, 1.2, steps=10)
        for face in (-1.0, 1.0):
            y = face * SLAB / 2
            pts3 = [(x, y, z) for x, z in path]
            pieces.append(P.sweep(pts3, 0.045, "Wall", sides=5))
            # a slightly raised inner panel and a round medallion in each arch
            inner = arch_path(cx, 0.48, w - 0.32, 1.2, steps=10)
            pan = P.outline_to_xz(P.prism(inner, [0.0, 0.02], "Wall"))
            if face < 0:
                pan.scale(1.0, -1.0, 1.0)
            pan.move(y=y - face * 0.005)
            pieces.append(pan)
            medal = P.cylinder(0.15, 0.05, "Wall", segments=14, bevel=0.015)
            medal.move(z=-0.025).rotate("X", 90.0).move(cx, y + face * 0.02, 1.36)
            pieces.append(medal)
    for k in range(panels + 1):
        x = -WIDTH / 2 + pitch * k
        x = max(min(x, WIDTH / 2 - 0.13), -WIDTH / 2 + 0.13)
        pieces.append(P.box((0.24, THICK - 0.02, slab_top - 0.3), "Wall", bevel=0.03, segments=1,
                            centre=(x, 0.0, 0.28 + (slab_top - 0.3) / 2)))
    P.make_object("Wall", P.join(*pieces), smooth_angle=40.0)
    path = P.export(os.path.join(out, "Wall.glb"))
    P.verify(path, nodes=["Wall"], materials=["Wall"], max_triangles=3000)


build(P.output_dir())
