"""The men of the finish scene: one body, rig and set of poses that footman.py and frac.py dress and
animate. Run inside Blender through those scripts; this module writes nothing itself.

Blender axes as everywhere here: X his left, -Y his front, Z up. Measurements are for a man of 1.75 m
and scale with `Measures(height)`.
"""

import math
import os

import numpy as np

import common as C

TAU = 2.0 * math.pi


class Measures:
    """Where a man's joints and surfaces are, for a given height to the top of his head."""

    BASE = 1.75

    def __init__(self, height):
        s = self.s = height / self.BASE
        v = lambda *a: np.array(a, dtype=float) * s  # noqa: E731
        self.head_c = v(0.0, -0.006, 1.608)
        self.head_r = v(0.105, 0.114, 0.126)
        self.shoulder = v(0.185, 0.0, 1.412)
        self.arm_drop = math.radians(50.0)   # rest pose: an A pose, arms 50 degrees below horizontal
        self.arm_dir = np.array([math.cos(self.arm_drop), 0.0, -math.sin(self.arm_drop)])
        self.upper_arm = 0.290 * s
        self.forearm = 0.262 * s
        self.hand = 0.160 * s
        self.elbow = self.shoulder + self.arm_dir * self.upper_arm
        self.wrist = self.elbow + self.arm_dir * self.forearm
        self.hip = v(0.088, 0.0, 0.920)
        self.knee = v(0.092, 0.0, 0.505)
        self.ankle = v(0.095, 0.0, 0.085)
        self.toe = v(0.095, -0.160, 0.030)
        self.waist_z = 1.060 * s

    def palm_normal(self, side):
        """The way the palm faces in the rest pose: in towards the thigh (and a little down)."""
        sd, cd = math.sin(self.arm_drop), math.cos(self.arm_drop)
        return np.array([-sd if side == "L" else sd, 0.0, -cd])

    def palm(self, side):
        """Centre of the palm's surface in the rest pose."""
        sign = 1.0 if side == "L" else -1.0
        d = self.arm_dir * np.array([sign, 1.0, 1.0])
        return self.wrist * np.array([sign, 1.0, 1.0]) + d * 0.070 * self.s + self.palm_normal(side) * 0.021 * self.s


# --- the body ---------------------------------------------------------------------------------------

# z, half width, half depth front, back, squareness (1.75 m man): hips to the top of the neck
TORSO_ROWS = [
    (0.880, 0.128, 0.088, 0.098, 2.2),
    (0.930, 0.150, 0.100, 0.112, 2.3),
    (0.990, 0.154, 0.100, 0.110, 2.3),
    (1.060, 0.147, 0.096, 0.100, 2.3),
    (1.130, 0.152, 0.104, 0.100, 2.4),
    (1.210, 0.162, 0.114, 0.102, 2.5),
    (1.290, 0.174, 0.118, 0.104, 2.6),
    (1.360, 0.182, 0.112, 0.104, 2.7),
    (1.410, 0.184, 0.100, 0.098, 2.8),
    (1.440, 0.160, 0.086, 0.086, 2.6),
    (1.458, 0.112, 0.072, 0.074, 2.3),
    (1.472, 0.070, 0.063, 0.065, 2.0),
    (1.500, 0.061, 0.058, 0.060, 2.0),
    (1.545, 0.057, 0.055, 0.056, 2.0),
]
NECK_Z = 1.458  # above this the torso is neck


def superellipse(t, a, bf, bb, p):
    c, s = math.cos(t), math.sin(t)
    x = a * math.copysign(abs(c) ** (2.0 / p), c)
    y = (bf if s < 0 else bb) * math.copysign(abs(s) ** (2.0 / p), s)
    return x, y


def edge_angle(w, a, p):
    """Angle from the front (-Y) where a superellipse ring of half width a reaches x = w."""
    return math.asin(min(0.999, max(1e-4, w / a)) ** (p / 2.0))


def torso(m, opening, material_of, n_front=6, n_rest=26, edge=0.014, lapel=0.0):
    """The trunk from the hips to the neck, open down the front to show a shirt or waistcoat.

    opening(z): half width of the opening at height z (base measures). Each ring puts points exactly on
    the opening's edges and a strip `edge` wide outside them, so colours change along clean lines.
    material_of(z, kind) -> material of a face at height z, kind "open", "edge" or "coat".
    lapel raises the edge strip off the chest (a tailcoat's lapels).
    """
    s = m.s
    rings, zs = [], []
    for z, a, bf, bb, p in TORSO_ROWS:
        w = opening(z)
        d0 = edge_angle(w, a, p)
        d1 = edge_angle(w + edge, a, p)
        front = -math.pi / 2
        ts = list(np.linspace(front - d0, front + d0, n_front + 1))
        ts += list(np.linspace(front + d1, front + 2 * math.pi - d1, n_rest + 1))
        pts = []
        for k, t in enumerate(ts):
            x, y = superellipse(t, a, bf, bb, p)
            lift = 0.0
            if lapel and z < NECK_Z - 0.01 and k in (n_front, n_front + 1, 0, len(ts) - 1):
                lift = lapel
            pts.append((x, y - lift, z))
        rings.append(np.array(pts) * s)
        zs.append(z)
    n = len(rings[0])
    verts, faces, _ = C.loft(rings, cap_start=np.array([0, 0.004, 0.860]) * s,
                             cap_end=np.array([0, 0.004, 1.560]) * s)
    mats = []
    for i in range(len(rings) - 1):
        zmid = 0.5 * (zs[i] + zs[i + 1])
        for j in range(n):
            kind = "open" if j < n_front else ("edge" if j in (n_front, n - 1) else "coat")
            mats.append(material_of(zmid, kind))
    mats += [material_of(zs[0], "coat")] * n + [material_of(zs[-1], "coat")] * n
    part = C.Part("Torso", verts, faces, "Skin")
    part.face_materials = mats
    C.orient_outward(part)
    z = part.verts[:, 2] / s
    x = np.abs(part.verts[:, 0]) / s
    w = C.chain_weights(z, [("Hips", 1.05, 0.04), ("Spine", 1.20, 0.05), ("Chest", 1.452, 0.02),
                            ("Neck", 9.0, 0.01)])
    # the tops of the shoulders ride with the shoulder bones
    sh = C.smoothstep(0.08, 0.17, x) * C.smoothstep(1.33, 1.43, z) * 0.75
    for side, sign in (("L", 1.0), ("R", -1.0)):
        on_side = (part.verts[:, 0] * sign > 0).astype(float)
        w["Shoulder." + side] = sh * on_side * w["Chest"]
    w["Chest"] = w["Chest"] * (1.0 - sh)
    part.weights = w
    return part


def torso_size(z):
    """Half width, half depth front and back and squareness of the trunk at height z (base measures)."""
    zs = [r[0] for r in TORSO_ROWS]
    return [float(np.interp(z, zs, [r[k] for r in TORSO_ROWS])) for k in (1, 2, 3, 4)]


def front_point(m, x, z, out=0.0):
    """The point of the trunk's front at (x, z) (base measures in, scaled out), `out` proud of it."""
    a, bf, _bb, p = torso_size(z)
    q = max(0.0, 1.0 - abs(x / a) ** p)
    return np.array([x, -bf * q ** (1.0 / p) - out, z]) * m.s


def add_bone(arm_obj, name, head, tail, parent, z_axis=None):
    """A bone added to a built armature: hold points placed from a solved pose. z_axis, when given,
    rolls the bone so its local Z lies along it."""
    import bpy
    bpy.context.view_layer.objects.active = arm_obj
    bpy.ops.object.mode_set(mode="EDIT")
    eb = arm_obj.data.edit_bones.new(name)
    eb.head = tuple(head)
    eb.tail = tuple(tail)
    eb.roll = 0.0
    if z_axis is not None:
        eb.align_roll(tuple(z_axis))
    eb.parent = arm_obj.data.edit_bones[parent]
    eb.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")


def coat_panel(m, side, top, bottom, front_az, back_gap, radii, thickness, material, edge_material=None,
               hem_material=None, leg_follow=(0.25, 0.6), rows=9, cols=12, name="CoatSkirt"):
    """One side of a coat's skirt or tails: cloth hanging from the waist, open from the front edge
    round to a vent at the back.

    front_az(z): azimuth in degrees of the front edge (0 = front, 180 = back); radii(z) -> (half width,
    half depth front, half depth back) of the outside. The cloth rides on the hips and, lower down, on
    the thigh of its side (leg_follow: the share at the back edge and the front edge at the hem), so a
    striding leg carries it.
    """
    s = m.s
    sign = 1.0 if side == "L" else -1.0
    zs = np.linspace(top, bottom, rows)
    outer, inner = [], []
    for z in zs:
        a0 = math.radians(front_az(z))
        a1 = math.radians(180.0 - back_gap)
        rx, ryf, ryb = radii(z)
        ro, ri = [], []
        for k in range(cols):
            az = a0 + (a1 - a0) * k / (cols - 1)
            ry = ryf if math.cos(az) > 0 else ryb
            x, y = math.sin(az) * rx, -math.cos(az) * ry
            nx, ny = math.sin(az) / rx, -math.cos(az) / ry
            nl = math.hypot(nx, ny)
            ro.append((sign * x, y, z))
            ri.append((sign * (x - nx / nl * thickness), y - ny / nl * thickness, z))
        outer.append(np.array(ro) * s)
        inner.append(np.array(ri) * s)
    part = C.shell(name + "." + side, outer, inner, material)
    if edge_material or hem_material:
        # faces per row gap: outer quads, the edge at the back (last point), inner quads, the front edge
        per = 2 * cols
        mats = []
        for i in range(rows - 1):
            row = [material] * per
            if edge_material:
                # the outer quad nearest the front edge and the edge itself
                row[0] = edge_material
                row[per - 1] = edge_material
            mats += row
        mats += [material] * (cols - 1)
        mats += [hem_material or material] * (cols - 1)
        if hem_material:
            last = (rows - 2) * per
            for j in range(cols - 1):
                mats[last + j] = hem_material
        part.face_materials = mats
    z = part.verts[:, 2] / s
    az = np.degrees(np.arctan2(np.abs(part.verts[:, 0]), -part.verts[:, 1]))
    low = C.smoothstep(top - 0.03, top - 0.32, z)  # from the hips at the waist to the thigh by mid-thigh
    frontness = C.smoothstep(150.0, 60.0, az)
    share = low * (leg_follow[0] + (leg_follow[1] - leg_follow[0]) * frontness)
    part.weights = {"Hips": 1.0 - share, "UpperLeg." + side: share}
    return part


def arm(m, side, sleeve, cuff, hand_material, cuff_style="turned"):
    """Sleeve from the shoulder to the wrist, a cuff, and a mitten hand with its thumb."""
    s = m.s
    sign = 1.0 if side == "L" else -1.0
    flip = np.array([sign, 1.0, 1.0])
    sh, wr = m.shoulder * flip, m.wrist * flip
    d = m.arm_dir * flip
    length = m.upper_arm + m.forearm
    te = m.upper_arm / length
    r = lambda x: x * s  # noqa: E731
    stations = [(0.0, r(0.050), r(0.050)), (0.10, r(0.050), r(0.049)), (0.32, r(0.046), r(0.044)),
                (te - 0.06, r(0.040), r(0.039)), (te, r(0.039), r(0.038)), (te + 0.08, r(0.040), r(0.038))]
    if cuff_style == "turned":   # a deep turned-back cuff standing off the sleeve
        stations += [(0.76, r(0.037), r(0.035)), (0.775, r(0.047), r(0.045)), (0.97, r(0.045), r(0.043)),
                     (1.0, r(0.040), r(0.038))]
        cuff_from = 0.765
    else:                        # a shirt cuff showing past the sleeve's end
        stations += [(0.86, r(0.035), r(0.033)), (0.90, r(0.037), r(0.035)), (0.905, r(0.033), r(0.031)),
                     (1.0, r(0.032), r(0.030))]
        cuff_from = 0.903
    tube, t = C.tube("Arm." + side, sh, wr, stations, sleeve, segments=12, up_hint=(0, -1, 0))
    # faces: rings of 12 quads; a ring's t is the t of its first row
    ring_t = sorted(set(np.round(t[:-2], 6)))
    mats = []
    for i in range(len(ring_t) - 1):
        mats += [cuff if ring_t[i] >= cuff_from - 1e-6 else sleeve] * 12
    mats += [sleeve] * 12 + [cuff] * 12
    tube.face_materials = mats
    tube.weights = C.chain_weights(t, [("UpperArm." + side, te, 0.05), ("LowerArm." + side, 1.0, 0.03),
                                       ("Hand." + side, 9.0, 0.0)])
    ey = np.array([0.0, 1.0, 0.0])
    ez = d
    ex = np.cross(ey, ez)
    rot = np.column_stack([ex, ey, ez])
    hand = C.ellipsoid("Hand." + side, wr + d * 0.068 * s, np.array([0.021, 0.041, 0.074]) * s, hand_material,
                       segments=12, rings=8, rotation=rot)
    hand.set_weight("Hand." + side)
    tz = d + np.array([0.0, -0.9, 0.0])
    tz /= np.linalg.norm(tz)
    thumb = C.ellipsoid("Thumb." + side, wr + d * 0.040 * s + np.array([0, -0.027, 0]) * s,
                        np.array([0.012, 0.013, 0.031]) * s, hand_material, segments=8, rings=6,
                        rotation=np.column_stack([ex, np.cross(tz, ex), tz]))
    thumb.set_weight("Hand." + side)
    return [tube, hand, thumb]


def leg(m, side, bands, shoe, buckle=None, trousers=False):
    """Leg from the hip to the ankle coloured in bands along it ([(t_end, material)]), and a shoe.
    Trousers fall straight from the knee; otherwise the calf shows (breeches and stockings)."""
    s = m.s
    sign = 1.0 if side == "L" else -1.0
    flip = np.array([sign, 1.0, 1.0])
    hip, knee, ankle = m.hip * flip, m.knee * flip, m.ankle * flip
    length = np.linalg.norm(ankle - hip)
    tk = np.linalg.norm(knee - hip) / length
    r = lambda x: x * s  # noqa: E731
    if trousers:
        stations = [(0.0, r(0.074), r(0.074)), (0.22, r(0.071), r(0.070)), (tk - 0.08, r(0.064), r(0.063)),
                    (tk, r(0.062), r(0.061)), (tk + 0.14, r(0.061), r(0.060)), (0.85, r(0.059), r(0.057)),
                    (1.0, r(0.058), r(0.056))]
    else:
        stations = [(0.0, r(0.072), r(0.072)), (0.22, r(0.068), r(0.066)), (tk - 0.08, r(0.056), r(0.054)),
                    (tk, r(0.051), r(0.050)), (tk + 0.14, r(0.055), r(0.052)), (0.85, r(0.040), r(0.038)),
                    (1.0, r(0.036), r(0.036))]
    extra = sorted(t_end for t_end, _m in bands[:-1])
    for t_end in extra:  # a ring at every change of colour, so the bands end cleanly
        if all(abs(t_end - st[0]) > 0.01 for st in stations):
            rr = float(np.interp(t_end, [st[0] for st in stations], [st[1] for st in stations]))
            stations.append((t_end, rr, rr * 0.97))
    stations.sort()
    tube, t = C.tube("Leg." + side, hip, ankle, stations, bands[0][1], segments=12, up_hint=(0, -1, 0))
    ring_t = sorted(set(np.round(t[:-2], 6)))

    def band(tt):
        for t_end, mat in bands:
            if tt < t_end - 1e-6:
                return mat
        return bands[-1][1]
    mats = []
    for i in range(len(ring_t) - 1):
        mats += [band(0.5 * (ring_t[i] + ring_t[i + 1]))] * 12
    mats += [bands[0][1]] * 12 + [bands[-1][1]] * 12
    tube.face_materials = mats
    tube.weights = C.chain_weights(t, [("UpperLeg." + side, tk, 0.05), ("LowerLeg." + side, 1.0, 0.03),
                                       ("Foot." + side, 9.0, 0.0)])

    def sole(p):
        p = p.copy()
        p[:, 2] = np.where(p[:, 2] < 0.0, p[:, 2] * 0.45, p[:, 2])
        return p
    centre = np.array([0.095 * sign, -0.050, 0.026]) * s
    foot = C.ellipsoid("Shoe." + side, centre, np.array([0.046, 0.128, 0.046]) * s, shoe, segments=14, rings=8,
                       shape=sole)
    foot.set_weight("Foot." + side)
    parts = [tube, foot]
    if buckle:
        b = C.ellipsoid("Buckle." + side, centre + np.array([0.0, -0.060, 0.036]) * s,
                        np.array([0.024, 0.010, 0.012]) * s, buckle, segments=8, rings=4)
        b.set_weight("Foot." + side)
        parts.append(b)
    return parts


# --- the head ---------------------------------------------------------------------------------------

class Head:
    def __init__(self, m):
        self.m = m
        self.c = m.head_c
        self.r = m.head_r

    def shape(self, p):
        """A firmer jaw than the girl's and a squarer chin."""
        p = p.copy()
        zn = p[:, 2] / self.r[2]
        jaw = np.clip(-zn, 0.0, 1.0)
        p[:, 0] *= 1.0 - 0.20 * jaw ** 1.8
        p[:, 1] *= 1.0 - 0.10 * jaw ** 2
        front = np.clip(-p[:, 1] / self.r[1], 0.0, 1.0)
        p[:, 1] -= 0.012 * self.m.s * front * jaw
        return p

    def surface_y(self, x, z):
        q = 1.0 - (x / self.r[0]) ** 2 - ((z - self.c[2]) / self.r[2]) ** 2
        return self.c[1] - self.r[1] * math.sqrt(max(q, 0.0))

    def frame(self, x, z):
        """Point on the face at (x, z), a rotation with local Y along the outward normal, the normal."""
        y = self.surface_y(x, z)
        n = (np.array([x, y, z]) - self.c) / self.r ** 2
        n /= np.linalg.norm(n)
        ez = np.array([0.0, 0.0, 1.0]) - n * n[2]
        ez /= np.linalg.norm(ez)
        return np.array([x, y, z]), np.column_stack([np.cross(n, ez), n, ez]), n

    def dir(self, phi, az):
        return np.array([math.sin(phi) * math.sin(az), -math.sin(phi) * math.cos(az), math.cos(phi)])

    def on(self, phi_deg, az_deg, lift):
        d = self.dir(math.radians(phi_deg), math.radians(az_deg))
        r = self.r + lift
        n = d / r
        return self.c + d * r, n / np.linalg.norm(n)

    def build(self, brow_material, moustache=None):
        s = self.m.s
        c = self.c
        parts = []
        head = C.ellipsoid("Head", c, self.r, "Skin", segments=24, rings=14)
        head.verts = self.shape(head.verts - c) + c
        head.set_weight("Head")
        parts.append(head)
        ez = c[2]
        for sign in (1.0, -1.0):
            side = "L" if sign > 0 else "R"
            pos, rot, n = self.frame(0.041 * sign * s, ez - 0.012 * s)
            eye = C.ellipsoid("Eye." + side, pos - n * 0.002 * s, np.array([0.0145, 0.0070, 0.0195]) * s, "Eyes",
                              segments=10, rings=6, rotation=rot)
            pos, rot2, n2 = self.frame((0.041 * sign + 0.005) * s, ez - 0.005 * s)
            shine = C.ellipsoid("Shine." + side, pos + n2 * 0.004 * s, np.array([0.004, 0.002, 0.005]) * s,
                                "Highlight", segments=6, rings=4, rotation=rot2)
            pos, rot, n = self.frame(0.044 * sign * s, ez + 0.030 * s)
            tilt = 0.10 * sign
            trot = np.array([[math.cos(tilt), -math.sin(tilt), 0], [math.sin(tilt), math.cos(tilt), 0], [0, 0, 1]])
            brow_rot = rot @ np.array([[0, 0, 1], [0, 1, 0], [-1, 0, 0]]) @ trot.T
            brow = C.ellipsoid("Brow." + side, pos, np.array([0.0055, 0.005, 0.022]) * s, brow_material,
                               segments=8, rings=5, rotation=brow_rot)
            ear = C.ellipsoid("Ear." + side, c + np.array([(self.r[0] / s - 0.003) * sign, 0.010, -0.012]) * s,
                              np.array([0.014, 0.021, 0.031]) * s, "Skin", segments=10, rings=6)
            for p in (eye, shine, brow, ear):
                p.set_weight("Head")
            parts += [eye, shine, brow, ear]
            if moustache:
                pos, rot, n = self.frame(0.017 * sign * s, ez - 0.072 * s)
                tilt = -0.35 * sign
                trot = np.array([[math.cos(tilt), -math.sin(tilt), 0], [math.sin(tilt), math.cos(tilt), 0],
                                 [0, 0, 1]])
                mrot = rot @ np.array([[0, 0, 1], [0, 1, 0], [-1, 0, 0]]) @ trot.T
                tache = C.ellipsoid("Moustache." + side, pos + n * 0.004 * s, np.array([0.008, 0.007, 0.021]) * s,
                                    moustache, segments=8, rings=5, rotation=mrot)
                tache.set_weight("Head")
                parts.append(tache)
        pos, rot, n = self.frame(0.0, ez - 0.040 * s)
        nose = C.ellipsoid("Nose", pos + n * 0.002 * s, np.array([0.012, 0.015, 0.019]) * s, "Skin", segments=8,
                           rings=6, rotation=rot)
        pos, rot, n = self.frame(0.0, ez - 0.086 * s)
        mouth = C.ellipsoid("Mouth", pos + n * 0.0005 * s, np.array([0.017, 0.004, 0.0042]) * s, "Mouth",
                            segments=10, rings=4, rotation=rot)
        for p in (nose, mouth):
            p.set_weight("Head")
        return parts + [nose, mouth]

    def cap(self, line, gap, name="Hair", segs=28, rows=9, material="Hair", fuller_back=0.03):
        """Hair close over the skull down to line(az), the polar angle where it ends."""
        c, r = self.c, self.r
        outer, inner = [], []
        for i in range(1, rows + 1):
            v = i / rows
            ro, ri = [], []
            for j in range(segs):
                az = TAU * j / segs
                phi = v * line(az)
                d = self.dir(phi, az)
                g = gap * (0.35 + 0.65 * float(C.smoothstep(1.0, 0.6, v)))
                full = 1.0 + fuller_back * math.sin(min(phi, math.pi) * 0.9) * (0.5 - 0.5 * math.cos(az))
                ro.append(c + d * (r + g) * full)
                ri.append(c + d * (r - 0.004 * self.m.s))
            outer.append(np.array(ro))
            inner.append(np.array(ri))
        tuck = np.array([c + self.dir(line(TAU * j / segs) + 0.04, TAU * j / segs) * (r + 0.002 * self.m.s)
                         for j in range(segs)])
        rings = outer + [tuck] + inner[::-3]
        verts, faces, _ = C.loft(rings, cap_start=c + np.array([0, 0, r[2] + gap]),
                                 cap_end=c + np.array([0, 0, r[2] - 0.004 * self.m.s]))
        local = verts - c
        verts = c + np.where((local[:, 2] < 0)[:, None], self.shape(local), local)
        part = C.Part(name, verts, faces, material)
        C.orient_outward(part)
        part.set_weight("Head")
        return part


def torus(name, centre, major, minor, rot, material_name, segs=16, sides=6, squash=(1.0, 1.0)):
    """A ring round local Z; squash stretches it across (x, y) into an oval."""
    rings = []
    for i in range(segs):
        u = TAU * i / segs
        ring = []
        for j in range(sides):
            w = TAU * j / sides
            rr = major + minor * math.cos(w)
            ring.append((rr * math.cos(u) * squash[0], rr * math.sin(u) * squash[1], minor * math.sin(w)))
        rings.append(np.array(ring))
    verts, faces, _ = C.loft(rings, wrap=True)
    verts = verts @ np.asarray(rot).T + centre
    return C.orient_outward(C.Part(name, verts, faces, material_name))


# --- the skeleton -----------------------------------------------------------------------------------

def bone_table(m, extra=()):
    s = m.s
    v = lambda *a: tuple(np.array(a) * s)  # noqa: E731
    b = [
        ("Hips", v(0, 0, 0.95), v(0, 0, 1.07), None),
        ("Spine", v(0, 0, 1.07), v(0, 0, 1.22), "Hips"),
        ("Chest", v(0, 0, 1.22), v(0, 0, 1.44), "Spine"),
        ("Neck", v(0, 0, 1.44), v(0, 0.004, 1.52), "Chest"),
        ("Head", v(0, 0.004, 1.52), v(0, 0, 1.74), "Neck"),
    ]
    for side, sign in (("L", 1.0), ("R", -1.0)):
        f = np.array([sign, 1.0, 1.0])
        b += [
            ("Shoulder." + side, tuple(np.array([0.035, 0.0, 1.410]) * s * f), tuple(m.shoulder * f), "Chest"),
            ("UpperArm." + side, tuple(m.shoulder * f), tuple(m.elbow * f), "Shoulder." + side),
            ("LowerArm." + side, tuple(m.elbow * f), tuple(m.wrist * f), "UpperArm." + side),
            ("Hand." + side, tuple(m.wrist * f), tuple((m.wrist + m.arm_dir * m.hand) * f), "LowerArm." + side),
        ]
    for side, sign in (("L", 1.0), ("R", -1.0)):
        f = np.array([sign, 1.0, 1.0])
        b += [
            ("UpperLeg." + side, tuple(m.hip * f), tuple(m.knee * f), "Hips"),
            ("LowerLeg." + side, tuple(m.knee * f), tuple(m.ankle * f), "UpperLeg." + side),
            ("Foot." + side, tuple(m.ankle * f), tuple(m.toe * f), "LowerLeg." + side),
        ]
    return b + list(extra)


BODY_BONES = ["Hips", "Spine", "Chest", "Neck", "Head"] + [
    "%s.%s" % (n, s) for s in ("L", "R") for n in ("Shoulder", "UpperArm", "LowerArm", "Hand")] + [
    "%s.%s" % (n, s) for s in ("L", "R") for n in ("UpperLeg", "LowerLeg", "Foot")]


# --- poses ------------------------------------------------------------------------------------------
#
# As in girl.py: "rot" X+ pitches an upright bone forward and swings a hanging one back, Y+ leans an
# upright bone to his left and lowers his left arm, Z+ turns him towards his left.

def arm_dir(out, forward):
    """Straight down, turned out to his side by `out` degrees and to the front by `forward`."""
    o, f = math.radians(out), math.radians(forward)
    return (math.sin(o) * math.cos(f), -math.sin(f), -math.cos(o) * math.cos(f))


def ease(u, start=0.0, end=1.0):
    return float(C.smoothstep(start, end, u))


def lerp3(a, b, w):
    return tuple(x + (y - x) * w for x, y in zip(a, b))


def standing(breath=0.0, sway=0.0, arms_out=11.0, elbow=12.0):
    """Upright, arms down by the coat, weight shifting a little from foot to foot."""
    pose = {
        "offset": (0.0, 0.0, 0.002 * breath),
        "Hips": ("rot", (0.0, -0.6 * sway, 0.0)),
        "Spine": ("rot", (0.0, 0.8 * sway, 0.0)),
        "Chest": ("rot", (-1.2 * breath, 0.0, 0.0)),
        "Head": ("rot", (1.0 * breath, 1.2 * sway, 0.0)),
        "UpperArm.L": ("laim", arm_dir(arms_out + 0.6 * breath, 3.0)),
        "UpperArm.R": ("laim", C.mirror_dir(arm_dir(arms_out + 0.6 * breath, 3.0))),
        "LowerArm.L": ("hinge", elbow, (0.15, -1.0, 0.0)),
        "Hand.L": ("hinge", 6.0, (0.3, -1.0, 0.0)),
    }
    return C.with_mirror(pose)


def stride(pose, ph, swing, knee, knee_base, foot):
    """Legs stepping in place: phase ph, the left leg forward at ph = pi/2."""
    for side, shift in (("L", 0.0), ("R", math.pi)):
        a = ph + shift
        pose["UpperLeg." + side] = ("rot", (-swing * (0.25 + 0.75 * math.sin(a)), 0.0, 0.0))
        pose["LowerLeg." + side] = ("rot", (knee_base + knee * (0.5 + 0.5 * math.cos(a)), 0.0, 0.0))
        pose["Foot." + side] = ("rot", (foot * math.cos(a + 0.4), 0.0, 0.0))
    return pose


def swing_arms(pose, ph, amount, out=9.0, elbow=14.0, sides=("L", "R")):
    """Arms swinging against the legs."""
    for side, shift in (("L", math.pi), ("R", 0.0)):
        if side not in sides:
            continue
        a = math.sin(ph + shift)
        entries = {
            "UpperArm": ("laim", arm_dir(out, 4.0 + amount * a)),
            "LowerArm": ("hinge", elbow + 0.4 * amount * max(0.0, a), (0.15, -1.0, 0.0)),
            "Hand": ("hinge", 6.0, (0.3, -1.0, 0.0)),
        }
        for bone, e in entries.items():
            pose[bone + "." + side] = e if side == "L" else C.mirror_entry(e)
    return pose


def treadmill(pose, m, p, stride=0.19, lift=0.07, stance=0.6, arms=18.0, arms_out=11.0, elbow=14.0,
              straight=0.985):
    """Walking in place as on a moving floor: each foot sets down in front, stays flat on the floor
    while it slides back under him, then lifts and swings forward again. The hips ride as high as the
    legs allow, which makes the bob. The left foot sets down at p = 0, the right at p = 0.5.
    Names the leg and arm bones and the offset; returns the pose."""
    s = m.s
    ankles = {}
    for side, sign, shift in (("L", 1.0, 0.0), ("R", -1.0, 0.5)):
        a = (p + shift) % 1.0
        rest = m.ankle * np.array([sign, 1.0, 1.0])
        if a < stance:                       # on the floor, sliding from front to back
            w = a / stance
            y = (-stride + 2.0 * stride * w) * s
            z = rest[2]
            pitch = 0.0
        else:                                # in the air, carried forward
            w = (a - stance) / (1.0 - stance)
            k = 0.5 - 0.5 * math.cos(math.pi * w)
            y = (stride - 2.0 * stride * k) * s
            z = rest[2] + lift * s * math.sin(math.pi * w) ** 0.8
            pitch = 24.0 * math.sin(math.pi * w) * (1.0 - 1.6 * w)   # toe down leaving, up arriving
        ankles[side] = (np.array([rest[0], y, z]), pitch, a)
    # as high as both legs reach with the knees just off straight
    reach = straight * (np.linalg.norm(m.knee - m.hip) + np.linalg.norm(m.ankle - m.knee))
    offset = 0.0
    for side, sign in (("L", 1.0), ("R", -1.0)):
        hip = m.hip * np.array([sign, 1.0, 1.0])
        t = ankles[side][0]
        flat = (t[0] - hip[0]) ** 2 + (t[1] - hip[1]) ** 2
        offset = min(offset, t[2] + math.sqrt(max(reach ** 2 - flat, 0.0)) - hip[2])
    pose["offset"] = (0.0, 0.0, offset)
    toe = m.toe - m.ankle
    for side, sign in (("L", 1.0), ("R", -1.0)):
        t, pitch, a = ankles[side]
        pose["UpperLeg." + side] = ("ik", tuple(t), (0.0, -1.0, 0.15))
        r = math.radians(pitch)
        d = np.array([toe[0] * sign, toe[1] * math.cos(r) + toe[2] * math.sin(r),
                      -toe[1] * math.sin(r) + toe[2] * math.cos(r)])
        pose["Foot." + side] = ("aim", tuple(d))
    # arms against the legs: the left arm forward as the left foot goes back
    for side, sign in (("L", 1.0), ("R", -1.0)):
        if arms is None:
            break
        y = ankles[side][0][1] / (stride * s)
        e = {"UpperArm": ("laim", arm_dir(arms_out, 4.0 + arms * y)),
             "LowerArm": ("hinge", elbow + 0.5 * arms * max(0.0, y), (0.15, -1.0, 0.0)),
             "Hand": ("hinge", 6.0, (0.3, -1.0, 0.0))}
        for bone, entry in e.items():
            pose[bone + "." + side] = entry if side == "L" else C.mirror_entry(entry)
    return pose


def walk_pose(m, p, stride=0.19, lift=0.07, arms=18.0, lean=2.0, turn=4.0, straight=0.985):
    """A walk in place: treadmill legs, the hips turning with the stride, the chest against them."""
    ph = TAU * p
    s = math.sin(ph)
    pose = {
        "Hips": ("rot", (0.0, 1.2 * math.cos(ph), turn * s)),
        "Spine": ("rot", (lean, 0.0, -0.5 * turn * s)),
        "Chest": ("rot", (0.0, -0.6 * math.cos(ph), -0.6 * turn * s)),
        "Head": ("rot", (-lean * 0.5, 0.0, 0.1 * turn * s)),
    }
    return treadmill(pose, m, p, stride=stride, lift=lift, arms=arms, straight=straight)


# --- checks -----------------------------------------------------------------------------------------

LIMBS = ("Arm.", "Hand.", "Thumb.", "Leg.", "Shoe.", "Buckle.")


def check_clips(body, arm_obj, ranges, clips, m, cloth=()):
    """Every frame of every clip: no leg through the coat's skirts or tails, no forearm or hand through
    the body or the head, no upper arm through the trunk below the shoulder, nothing under the floor."""
    sides = ("L", "R")
    legs = C.vertices_of(ranges, [n for n in ranges if n.startswith(("Leg.", "Shoe.", "Buckle."))])
    leg_edges = C.edges_within(body, legs)
    cloth_faces = C.faces_of(body, ranges, [n for n in ranges if n.startswith(tuple(cloth))]) if cloth else []
    body_faces = C.faces_of(body, ranges, [n for n in ranges if not n.startswith(LIMBS)])
    torso_faces = C.faces_of(body, ranges, ["Torso"])
    forearms = C.mostly(body, {"LowerArm." + s for s in sides} | {"Hand." + s for s in sides})
    upper = C.mostly(body, {"UpperArm." + s for s in sides})
    arm_verts = C.vertices_of(ranges, [n for n in ranges if n.startswith(("Arm.", "Hand.", "Thumb."))])
    fore_edges = C.edges_within(body, forearms & arm_verts)
    co0 = np.array([v.co for v in body.data.vertices])
    upper_low = {i for i in upper & arm_verts if co0[i][2] < m.shoulder[2] - 0.13 * m.s}
    tests = [
        ("an arm passes through the body", body_faces, fore_edges),
        ("an arm passes through the body", torso_faces, C.edges_within(body, upper_low)),
    ]
    if cloth_faces:
        tests.append(("a leg passes through the coat", cloth_faces, leg_edges))
    return C.run_checks(body, arm_obj, clips, tests)


def make_clips(rig, clips, keys_of):
    for name, frames, loop in clips:
        keys = keys_of(name, frames)
        if keys[-1][0] != frames:
            C.fail("clip %s ends at frame %d, expected %d" % (name, keys[-1][0], frames))
        rig.clip(name, keys, loop)


def finish(label, body, arm_obj, ranges, clips, m, cloth, out):
    """Checks (unless --skip-checks), writes the file, and says what went into it."""
    if "--skip-checks" not in C.script_args():
        problems = check_clips(body, arm_obj, ranges, clips, m, cloth)
        for p in problems:
            print("check: " + p)
        if problems:
            C.fail("%d problems in the clips; nothing written (--skip-checks to write anyway)" % len(problems))
    C.export_glb(out)
    tris = sum(len(p.vertices) - 2 for p in body.data.polygons)
    print("%s: %d vertices, %d triangles -> %s (%d bytes)" % (label, len(body.data.vertices), tris, out,
                                                            os.path.getsize(out)))
