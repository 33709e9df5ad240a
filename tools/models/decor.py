"""Track-side decorations, one file each so a level places them like any other model.

    blender -b --python tools/models/decor.py [-- --out FOLDER]
        # FlowerPot.glb, LampPost.glb, Hedge.glb, Flag.glb, RibbonArch.glb

Each file holds one node named like the file, origin on the floor at its middle. The ribbon arch
spans the track (6.8 between its feet' middles); the others stand beside it.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import props_common as P  # noqa: E402


def finish(name, mesh, out, materials, max_triangles=3000, smooth_angle=40.0):
    P.make_object(name, mesh, smooth_angle=smooth_angle)
    path = P.export(os.path.join(out, name + ".glb"))
    P.verify(path, nodes=[name], materials=materials, max_triangles=max_triangles)


def flower(centre, normal, size, petal_mat, rng):
    """Five round petals about a centre, facing along `normal`."""
    n = np.asarray(normal, dtype=float)
    n /= np.linalg.norm(n)
    a = np.cross(n, [0.0, 0.0, 1.0] if abs(n[2]) < 0.9 else [1.0, 0.0, 0.0])
    a /= np.linalg.norm(a)
    b = np.cross(n, a)
    turn = rng.uniform(0.0, 2.0 * math.pi)
    pieces = []
    for k in range(5):
        t = turn + 2.0 * math.pi * k / 5
        d = a * math.cos(t) + b * math.sin(t)
        petal = P.sphere(size * 0.55, petal_mat, segments=6, rings=3, squash=(1.0, 1.0, 0.45))
        # flatten along the normal: build a basis with z along n
        m = np.stack([a, b, n], axis=1)
        petal.transform(m)
        petal.move(*(np.asarray(centre) + d * size * 0.6))
        pieces.append(petal)
    heart = P.sphere(size * 0.42, "FlowerHeart", segments=6, rings=4, squash=(1.0, 1.0, 0.7))
    heart.transform(np.stack([a, b, n], axis=1)).move(*(np.asarray(centre) + n * size * 0.12))
    pieces.append(heart)
    return P.join(*pieces)


# --- flower pot -------------------------------------------------------------------------------------

def flower_pot(out):
    P.reset()
    P.define("Pot", "#F79B6E", roughness=0.7)
    P.define("Trim", "#FFF6EE", roughness=0.6)
    P.define("Leaves", "#5CC66C", roughness=0.8)
    P.define("Petal", "#FF74AE", roughness=0.6)
    P.define("PetalAlt", "#FFE066", roughness=0.6)
    P.define("FlowerHeart", "#FFB02E", roughness=0.6)
    rng = np.random.default_rng(7)
    pot = P.lathe(P.rounded_profile([(0.0, 0.0), (0.19, 0.0), (0.2, 0.05), (0.27, 0.4), (0.27, 0.42),
                                     (0.0, 0.42)], 0.02, 1), "Pot", segments=20)
    rim = P.torus(0.285, 0.04, "Trim", segments=20, sides=6, centre=(0.0, 0.0, 0.43))
    band = P.lathe([(0.2, 0.1), (0.222, 0.1), (0.234, 0.16), (0.212, 0.16)], "Trim", segments=20, closed=True)
    bush = [P.sphere(0.27, "Leaves", segments=12, rings=7, centre=(0.0, 0.0, 0.62))]
    for k in range(5):
        t = 2.0 * math.pi * k / 5 + 0.4
        bush.append(P.sphere(0.17, "Leaves", segments=10, rings=6,
                             centre=(0.2 * math.cos(t), 0.2 * math.sin(t), 0.52 + 0.03 * (k % 2))))
    flowers = []
    dirs = [(0.0, 0.0, 1.0)] + [(math.cos(2 * math.pi * k / 6 + 0.3) * 0.8, math.sin(2 * math.pi * k / 6 + 0.3) * 0.8,
                                 0.6) for k in range(6)]
    for k, d in enumerate(dirs):
        d = np.asarray(d) / np.linalg.norm(d)
        c = np.array([0.0, 0.0, 0.6]) + d * 0.29
        flowers.append(flower(c, d, 0.075, "Petal" if k % 2 == 0 else "PetalAlt", rng))
    finish("FlowerPot", P.join(pot, rim, band, *bush, *flowers), out,
           ["Pot", "Trim", "Leaves", "Petal", "FlowerHeart"])


# --- lamp post --------------------------------------------------------------------------------------

def lamp_post(out):
    P.reset()
    P.define("Post", "#5560D6", roughness=0.45)
    P.define("Gold", "#FFC53D", roughness=0.35, metallic=0.6)
    P.define_glow("Glass", "#FFF3BE")
    post = P.lathe(P.rounded_profile([(0.0, 0.0), (0.26, 0.0), (0.26, 0.1), (0.2, 0.14), (0.2, 0.34),
                                      (0.11, 0.44), (0.065, 0.6), (0.065, 2.55), (0.1, 2.62), (0.1, 2.66),
                                      (0.0, 2.66)], 0.025, 1), "Post", segments=16)
    rings = [P.torus(0.075, 0.02, "Gold", segments=14, sides=5, centre=(0.0, 0.0, z)) for z in (0.62, 1.6)]
    cup = P.lathe([(0.0, 2.64), (0.16, 2.7), (0.18, 2.76), (0.0, 2.76)], "Gold", segments=16)
    globe = P.sphere(0.24, "Glass", segments=16, rings=10, centre=(0.0, 0.0, 2.98))
    cap = P.lathe(P.rounded_profile([(0.0, 3.14), (0.2, 3.14), (0.2, 3.18), (0.06, 3.3), (0.0, 3.3)], 0.02, 1),
                  "Post", segments=16)
    knob = P.sphere(0.06, "Gold", segments=10, rings=6, centre=(0.0, 0.0, 3.34))
    # a gold cage over the globe
    bars = []
    for k in range(4):
        t = 2.0 * math.pi * k / 4 + math.pi / 4
        pts = [(0.25 * math.cos(t) * math.sin(a), 0.25 * math.sin(t) * math.sin(a), 2.98 - 0.25 * math.cos(a))
               for a in np.linspace(0.55, math.pi - 0.35, 7)]
        bars.append(P.sweep(pts, 0.015, "Gold", sides=5))
    finish("LampPost", P.join(post, *rings, cup, globe, cap, knob, *bars), out, ["Post", "Gold", "Glass"])


# --- hedge ------------------------------------------------------------------------------------------

def hedge(out):
    P.reset()
    P.define("Leaves", "#5CC66C", roughness=0.8)
    P.define("Trim", "#FFF6EE", roughness=0.6)
    P.define("Petal", "#FF74AE", roughness=0.6)
    P.define("FlowerHeart", "#FFE066", roughness=0.6)
    rng = np.random.default_rng(3)
    length, depth = 2.0, 0.7
    planter = P.box((length + 0.1, depth + 0.1, 0.32), "Trim", bevel=0.04, segments=1, centre=(0.0, 0.0, 0.16))
    lip = P.box((length + 0.18, depth + 0.18, 0.07), "Trim", bevel=0.025, segments=1, centre=(0.0, 0.0, 0.33))
    core = P.box((length - 0.1, depth - 0.1, 0.62), "Leaves", bevel=0.16, segments=2, centre=(0.0, 0.0, 0.6))
    bumps = []
    n = 5
    for k in range(n):
        x = -length / 2 + 0.22 + k * (length - 0.44) / (n - 1)
        bumps.append(P.sphere(0.3, "Leaves", segments=10, rings=6, centre=(x, 0.0, 0.78 + 0.03 * (k % 2))))
        for y in (-1.0, 1.0):
            if k % 2 == 0:
                bumps.append(P.sphere(0.22, "Leaves", segments=8, rings=5,
                                      centre=(x + 0.12, y * (depth / 2 - 0.1), 0.58)))
    flowers = []
    spots = [(-0.75, -1, 0.65), (-0.3, -1, 0.82), (0.2, -1, 0.6), (0.65, -1, 0.78),
             (-0.55, 1, 0.75), (0.05, 1, 0.66), (0.55, 1, 0.72), (-0.1, 0, 1.06), (0.6, 0, 1.04), (-0.7, 0, 1.02)]
    for x, side, z in spots:
        if side == 0:
            c, nrm = (x, 0.0, z), (0.0, 0.0, 1.0)
        else:
            c, nrm = (x, side * (depth / 2 + 0.03), z), (0.0, side, 0.25)
        flowers.append(flower(c, nrm, 0.06, "Petal", rng))
    finish("Hedge", P.join(planter, lip, core, *bumps, *flowers), out, ["Leaves", "Trim", "Petal", "FlowerHeart"])


# --- flag -------------------------------------------------------------------------------------------

def flag(out):
    P.reset()
    P.define("Pole", "#FFF6EE", roughness=0.5)
    P.define("Gold", "#FFC53D", roughness=0.35, metallic=0.6)
    P.define("Cloth", "#FF5C8D", roughness=0.8)
    P.define("ClothStripe", "#FFF0F5", roughness=0.8)
    height = 3.2
    base = P.lathe(P.rounded_profile([(0.0, 0.0), (0.2, 0.0), (0.2, 0.08), (0.1, 0.16), (0.1, 0.2), (0.0, 0.2)],
                                     0.02, 1), "Gold", segments=14)
    pole = P.cylinder(0.045, height, "Pole", segments=12)
    ball = P.sphere(0.085, "Gold", segments=12, rings=7, centre=(0.0, 0.0, height + 0.06))
    # the cloth flies towards +x in soft waves that grow towards its free edge
    w, h = 1.25, 0.8
    top = height - 0.1
    nu, nv = 16, 7
    grid = np.zeros((nu, nv, 3))
    for i in range(nu):
        u = i / (nu - 1)
        for j in range(nv):
            v = j / (nv - 1)
            x = 0.04 + u * w
            z = top - v * h - 0.12 * u * u  # the free corner droops a little
            y = 0.14 * u * math.sin(2.0 * math.pi * (1.3 * u - 0.15 * v))
            grid[i, j] = (x, y, z)
    cloth = P.sheet(grid, 0.02, "Cloth")
    # a white stripe along the middle
    mid_lo = top - h * 0.62
    mid_hi = top - h * 0.38

    def stripe(c, n, m):
        drop = 0.12 * ((c[0] - 0.04) / w) ** 2
        return "ClothStripe" if mid_lo - drop < c[2] < mid_hi - drop and abs(n[2]) < 0.9 else m
    P.paint(cloth, stripe)
    finish("Flag", P.join(base, pole, ball, cloth), out, ["Pole", "Gold", "Cloth"])


# --- ribbon arch ------------------------------------------------------------------------------------

ARCH_HALF = 3.4
ARCH_LEG = 2.5
ARCH_RISE = 1.5
ARCH_TUBE = 0.13


def arch_path(steps=28):
    pts = [(-ARCH_HALF, 0.0, 0.0), (-ARCH_HALF, 0.0, ARCH_LEG * 0.5)]
    for k in range(steps + 1):
        a = math.pi - math.pi * k / steps
        pts.append((ARCH_HALF * math.cos(a), 0.0, ARCH_LEG + ARCH_RISE * math.sin(a)))
    pts += [(ARCH_HALF, 0.0, ARCH_LEG * 0.5), (ARCH_HALF, 0.0, 0.0)]
    return np.array(pts)


def resample(points, count):
    """Evenly spaced points along a polyline."""
    p = np.asarray(points, dtype=float)
    seg = np.linalg.norm(np.diff(p, axis=0), axis=1)
    s = np.concatenate([[0.0], np.cumsum(seg)])
    targets = np.linspace(0.0, s[-1], count)
    return np.stack([np.interp(targets, s, p[:, k]) for k in range(3)], axis=1), s[-1]


def ribbon_arch(out):
    P.reset()
    P.define("Arch", "#FFF6EE", roughness=0.5)
    P.define("Ribbon", "#FF6FA5", roughness=0.6)
    P.define("Gold", "#FFC53D", roughness=0.35, metallic=0.6)
    path = arch_path()
    tube = P.sweep(path, ARCH_TUBE, "Arch", sides=8)
    # the ribbon wound round the tube: a thin strip on a helix, lying flat on the tube
    dense, length = resample(path, 150)
    tang, normals = P._frames(dense, False)
    turns = 12
    width, rib_r = 0.11, ARCH_TUBE + 0.012
    nv = 2
    grid = np.zeros((len(dense), nv, 3))
    s_of = np.linspace(0.0, 1.0, len(dense))
    for i in range(len(dense)):
        phi = 2.0 * math.pi * turns * s_of[i]
        n = normals[i]
        b = np.cross(tang[i], n)
        radial = n * math.cos(phi) + b * math.sin(phi)
        for j in range(nv):
            off = (j / (nv - 1) - 0.5) * width
            grid[i, j] = dense[i] + radial * rib_r + tang[i] * off
    ribbon = P.sheet(grid[4:-4], 0.018, "Ribbon")
    # round pink feet with gold rings
    feet = []
    for side in (-1.0, 1.0):
        foot = P.lathe(P.rounded_profile([(0.0, 0.0), (0.3, 0.0), (0.3, 0.2), (0.18, 0.32), (0.0, 0.32)], 0.04, 1),
                       "Ribbon", segments=16)
        feet.append(foot.move(x=side * ARCH_HALF))
        feet.append(P.torus(0.2, 0.035, "Gold", segments=14, sides=4, centre=(side * ARCH_HALF, 0.0, 0.3)))
    # a bow on the top, in the arch's own plane so it reads the same from both sides: two loops,
    # a knot and two tails
    top = np.array([0.0, 0.0, ARCH_LEG + ARCH_RISE])
    bow = []
    for side in (-1.0, 1.0):
        loop_pts = []
        for k in range(14):
            t = 2.0 * math.pi * k / 14
            # a teardrop loop leaving the knot sideways and a little up
            x = side * (0.42 + 0.42 * math.cos(t))
            z = 0.26 * math.sin(t) + 0.12 * (1 + math.cos(t))
            loop_pts.append((x, 0.0, z))
        loop_pts = np.array(loop_pts)
        loop_pts[:, 0] -= side * 0.0
        loop = P.sweep(loop_pts + top + np.array([0.0, 0.0, 0.16]), [(0.15, 0.07)] * 14, "Ribbon", sides=6,
                       closed=True, up_hint=(0.0, -1.0, 0.0))
        bow.append(loop)
        tail = [top + np.array([side * 0.05, 0.0, 0.05]), top + np.array([side * 0.3, 0.0, -0.35]),
                top + np.array([side * 0.45, 0.0, -0.75])]
        tail = P.spline(tail, 6)
        bow.append(P.sweep(tail, [(0.03, 0.15)] * 6, "Ribbon", sides=6, up_hint=(0.0, -1.0, 0.0)))
    # the knot round the tube, the same from both sides, with a gold bead on each face
    bow.append(P.sphere(0.17, "Ribbon", segments=10, rings=6, centre=tuple(top + np.array([0.0, 0.0, 0.04])),
                        squash=(1.0, 1.05, 1.0)))
    for face in (-1.0, 1.0):
        bow.append(P.sphere(0.055, "Gold", segments=8, rings=4, centre=tuple(top + np.array([0.0, face * 0.17, 0.06]))))
    finish("RibbonArch", P.join(tube, ribbon, *feet, *bow), out, ["Arch", "Ribbon", "Gold"])


def main():
    out = P.output_dir()
    flower_pot(out)
    lamp_post(out)
    hedge(out)
    flag(out)
    ribbon_arch(out)


main()
