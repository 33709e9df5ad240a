"""The finish gate: an arch over the track with two door leaves.

    blender -b --python tools/models/gate.py [-- --out FOLDER]   # Gate.glb

Nodes: "Gate" (pillars, arch and crest), "DoorL" (+x, the runner's left) and "DoorR", each with its
origin on its hinge, at the outer edge of the opening on the floor. Clips: "Open" (1 s, not looping:
both leaves swing 100 degrees away from the runner, easing in and out) and "Closed" (one still frame).
About 7 wide, 4.5 to the top of the arch and 5.4 to the top of the crest; the opening is 5.8 wide.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402

PILLAR_X = 3.2          # pillar centres
PILLAR_W = 0.6
OPEN_HALF = PILLAR_X - PILLAR_W / 2      # 2.9: half the opening
SPRING_Z = 3.0          # where the arch starts on the pillars
ARCH_RISE = 1.1         # inner crown above the springing
ARCH_BAND = 0.42
ARCH_DEPTH = 0.44
DOOR_Y = -0.12          # the leaves' middle plane: behind the pillars' middle, away from the runner
DOOR_T = 0.1
OPEN_FRAMES = 30
OPEN_DEGREES = 100.0


def heart(size, steps=14):
    """A heart outline, point down, about `size` tall, centred on its middle."""
    pts = []
    for k in range(steps):
        t = 2.0 * math.pi * k / steps
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((x, y))
    pts = np.array(pts)
    pts[:, 1] -= (pts[:, 1].max() + pts[:, 1].min()) / 2
    return pts * (size / (pts[:, 1].max() - pts[:, 1].min()))


def ellipse_arc(a, b, z0, steps):
    return [(a * math.cos(math.pi * k / steps), z0 + b * math.sin(math.pi * k / steps)) for k in range(steps + 1)]


def pillar(side):
    x = side * PILLAR_X
    pieces = [
        P.box((0.8, 0.8, 0.45), "White", bevel=0.05, segments=1, centre=(x, 0.0, 0.225)),
        P.box((0.7, 0.7, 0.1), "Gold", centre=(x, 0.0, 0.48)),
        P.box((PILLAR_W, PILLAR_W, 3.1), "White", bevel=0.04, centre=(x, 0.0, 0.5 + 1.55)),
        P.box((0.7, 0.7, 0.12), "Gold", centre=(x, 0.0, 3.66)),
        P.box((0.8, 0.8, 0.26), "White", bevel=0.05, segments=1, centre=(x, 0.0, 3.85)),
        P.lathe([(0.0, 3.98), (0.17, 3.98), (0.1, 4.1), (0.1, 4.18)], "Gold", segments=12),
        P.sphere(0.2, "Gold", segments=10, rings=6, centre=(0.0, 0.0, 4.34)),
    ]
    pieces[5].move(x=x)
    pieces[6].move(x=x)
    # a long pink panel with a small gold heart on the front and back of each shaft
    for face in (-1.0, 1.0):
        pieces.append(P.box((PILLAR_W - 0.18, 0.04, 2.4), "Pink", bevel=0.015, segments=1,
                            centre=(x, face * PILLAR_W / 2, 0.62 + 1.2)))
        h = P.outline_to_xz(P.prism(heart(0.3), [0.0, 0.04], "Gold"))
        if face < 0:
            h.scale(1.0, -1.0, 1.0)
        h.move(x, face * (PILLAR_W / 2 + 0.005), 2.4)
        pieces.append(h)
    return P.join(*pieces)


def arch():
    inner = ellipse_arc(OPEN_HALF, ARCH_RISE, SPRING_Z, 20)
    outer = ellipse_arc(OPEN_HALF + ARCH_BAND, ARCH_RISE + ARCH_BAND, SPRING_Z, 20)
    outline = outer + inner[::-1]
    band = P.outline_to_xz(P.prism(outline, [-ARCH_DEPTH / 2, ARCH_DEPTH / 2], "Pink"))
    pieces = [band]
    # gold piping along the arch's outer edge, front and back
    for face in (-1.0, 1.0):
        y = face * ARCH_DEPTH / 2
        pieces.append(P.sweep([(px, y, pz) for px, pz in ellipse_arc(OPEN_HALF + ARCH_BAND, ARCH_RISE + ARCH_BAND,
                                                                       SPRING_Z, 12)], 0.05, "Gold", sides=5))
    # the crest: a white heart with a pink one on it, on the arch's crown, and two small ones beside
    top = SPRING_Z + ARCH_RISE + ARCH_BAND
    big = P.outline_to_xz(P.prism(heart(1.0), [-0.1, 0.1], "White")).move(z=top + 0.33)
    for face in (-1.0, 1.0):
        small = P.outline_to_xz(P.prism(heart(0.72), [0.0, 0.04], "Pink"))
        if face < 0:
            small.scale(1.0, -1.0, 1.0)
        small.move(0.0, face * 0.09, top + 0.34)
        pieces.append(small)
    pieces.append(big)
    for side in (-1.0, 1.0):
        # where an ellipse of the arch's outer size crosses x = 1.6
        px = 1.7
        pz = SPRING_Z + (ARCH_RISE + ARCH_BAND) * math.sqrt(1 - (px / (OPEN_HALF + ARCH_BAND)) ** 2)
        s = P.sphere(0.13, "Gold", segments=6, rings=4, centre=(side * px, 0.0, pz + 0.1))
        pieces.append(s)
    return P.join(*pieces)


def door_leaf():
    """The left leaf (+x), hinge at x = OPEN_HALF, meeting the other leaf at x = 0."""
    x0, x1 = 0.03, OPEN_HALF - 0.03
    y = DOOR_Y

    def top_z(x):
        # the top rail rises towards the middle of the opening
        u = x / OPEN_HALF
        return 2.55 + 0.6 * (1.0 - u * u)

    pieces = []
    stile = 0.12
    for sx in (x0 + stile / 2, x1 - stile / 2):
        h = top_z(sx) - 0.02
        pieces.append(P.box((stile, DOOR_T, h), "White", bevel=0.025, segments=1, centre=(sx, y, 0.06 + h / 2)))
    pieces.append(P.box((x1 - x0, DOOR_T, 0.22), "White", bevel=0.03, segments=1, centre=((x0 + x1) / 2, y, 0.17)))
    pieces.append(P.box((x1 - x0, DOOR_T, 0.14), "White", bevel=0.03, segments=1, centre=((x0 + x1) / 2, y, 1.22)))
    # curved top rail
    xs = np.linspace(x0, x1, 12)
    rail = [(x, y, top_z(x)) for x in xs]
    sq = [(1, -1), (1, 1), (-1, 1), (-1, -1)]
    pieces.append(P.sweep(rail, [(0.065, 0.045)] * len(rail), "White", section=sq, up_hint=(0, 0, 1)))
    # the lower panel, pink, with a gold heart on each face
    pieces.append(P.box((x1 - x0 - 2 * stile + 0.02, DOOR_T * 0.5, 0.9), "Pink", bevel=0.01, segments=1,
                        centre=((x0 + x1) / 2, y, 0.72)))
    for face in (-1.0, 1.0):
        h = P.outline_to_xz(P.prism(heart(0.45), [0.0, 0.03], "Gold"))
        if face < 0:
            h.scale(1.0, -1.0, 1.0)
        h.move((x0 + x1) / 2, y + face * DOOR_T * 0.25, 0.72)
        pieces.append(h)
    # gold bars above
    bars = 5
    for k in range(bars):
        bx = x0 + stile + (x1 - x0 - 2 * stile) * (k + 0.5) / bars
        zt = top_z(bx)
        pieces.append(P.sweep([(bx, y, 1.25), (bx, y, zt)], 0.03, "Gold", sides=6))
    # a gold knob on each face by the meeting edge
    for face in (-1.0, 1.0):
        knob = P.sphere(0.07, "Gold", segments=6, rings=4, centre=(x0 + 0.2, y + face * (DOOR_T / 2 + 0.04), 1.05))
        pieces.append(knob)
    return P.join(*pieces)


def build(out):
    P.reset()
    P.define("Gold", "#FFC53D", roughness=0.35, metallic=0.6)
    P.define("White", "#FFF8F3", roughness=0.6)
    P.define("Pink", "#FF86B0", roughness=0.6)
    body = P.join(pillar(-1.0), pillar(1.0), arch())
    P.make_object("Gate", body, smooth_angle=40.0)
    leaf = door_leaf()
    hinge_l = (OPEN_HALF, DOOR_Y, 0.0)
    hinge_r = (-OPEN_HALF, DOOR_Y, 0.0)
    door_l = P.make_object("DoorL", leaf, pivot=hinge_l, smooth_angle=40.0)
    door_r = P.make_object("DoorR", leaf.mirrored_x(), pivot=hinge_r, smooth_angle=40.0)

    def swing(sign):
        # away from the runner (towards Blender -Y, glTF +z): the left leaf turns +z, the right one -z
        return lambda f: (None, P.quat(z=sign * OPEN_DEGREES * P.ease_in_out(f / OPEN_FRAMES)))

    P.clip("Open", {door_l: swing(1.0), door_r: swing(-1.0)}, OPEN_FRAMES, loop=False)
    P.clip("Closed", {door_l: lambda f: (None, P.quat()), door_r: lambda f: (None, P.quat())}, 0, loop=False)
    path = P.export(os.path.join(out, "Gate.glb"))
    P.verify(path, nodes=["Gate", "DoorL", "DoorR"], clips={"Open": 1.0, "Closed": 0.0},
             materials=["Gold", "White", "Pink"], max_triangles=3000)


build(P.output_dir())
