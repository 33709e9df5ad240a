"""The runner girl: a young woman in a long full dress, rigged and animated; and her shop's others.

    blender -b --python tools/models/girl.py [-- --look NAME] [--out PATH]

Builds everything from nothing and writes assets/Models/Girl.glb (or PATH). `--look` picks one of the
LOOKS below (`ruzu`, the default girl, unless told): each writes its own file, with the same body, bones,
clips and "Dress" material, so one animator plays them all. See README.md beside this file for the axes,
names and clips the game relies on.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

# --- measurements (metres, Blender axes: X her left, -Y her front, Z up) ---------------------------

HEAD_C = np.array([0.0, -0.004, 1.575])
HEAD_R = np.array([0.108, 0.116, 0.126])
HAIR_GAP = 0.012

SHOULDER = np.array([0.156, 0.0, 1.358])
ARM_DROP = math.radians(48.0)          # rest pose: arms 48 degrees below horizontal (an A pose)
ARM_DIR = np.array([math.cos(ARM_DROP), 0.0, -math.sin(ARM_DROP)])
UPPER_ARM = 0.250
FOREARM = 0.225
HAND = 0.13
ELBOW = SHOULDER + ARM_DIR * UPPER_ARM
WRIST = ELBOW + ARM_DIR * FOREARM

HIP_JOINT = np.array([0.078, 0.0, 0.90])
KNEE = np.array([0.082, 0.0, 0.50])
ANKLE = np.array([0.085, 0.0, 0.085])
TOE = np.array([0.085, -0.13, 0.03])

WAIST_Z = 1.03
HEM_Z = 0.012
SKIRT_SEGMENTS = 40
SKIRT_FOLDS = 8



# --- looks -------------------------------------------------------------------------------------------
#
# A look changes colours, the hair, the cut of the skirt, the sleeves and one small accessory; the body,
# the bones and the clips' timing stay the same, so the game swaps the file and nothing else.

class Look:
    FIELDS = {
        "skin": "#F4C8A8", "hair": "#5A3222", "lips": "#D0576A", "dress": "#E8456B", "shoes": "#F7E3E8",
        "hair_style": "bun",     # bun, ponytail, bob, braids, long, curly, twinbuns
        "skirt": "bell",         # bell, ballgown, aline, tiered
        "sleeves": None,         # None (strapless) or "puff"
        "accessory": None,       # None, "tiara", "flower", "bow"
        "accent": "#FFFFFF",     # the accessory's own colour (the bow's, the flower's petals)
        "trim": "#FFF8F0",       # the lace edging the tiers of a tiered skirt
    }

    def __init__(self, key, name, file, **kw):
        self.key, self.name, self.file = key, name, file
        for k, v in self.FIELDS.items():
            setattr(self, k, kw.pop(k, v))
        if kw:
            C.fail("look %s: unknown fields %s" % (key, ", ".join(sorted(kw))))


LOOKS = [
    Look("ruzu", "Ruzu", "Girl.glb"),
    Look("mila", "Mila", "Girl2.glb", skin="#F9D9C6", hair="#F2C66A", dress="#4FA3E0", shoes="#FFFFFF",
         hair_style="ponytail", skirt="aline", accessory="bow", accent="#2F6FB8"),
    Look("amara", "Amara", "Girl3.glb", skin="#8A5234", hair="#1C1412", lips="#9E3A48", dress="#F4BD2F",
         shoes="#FFF1C2", hair_style="curly", skirt="ballgown", accessory="tiara"),
    Look("rosa", "Rosa", "Girl4.glb", skin="#F7D2BD", hair="#B8472A", dress="#2E9E6B", shoes="#FFFFFF",
         hair_style="bob", skirt="tiered", sleeves="puff", accessory="flower", accent="#FFFFFF"),
    Look("yuna", "Yuna", "Girl5.glb", skin="#F1CDA6", hair="#201B24", dress="#9B7BD6", shoes="#F3ECFF",
         hair_style="braids", skirt="aline", accessory="bow", accent="#FFFFFF"),
    Look("zoe", "Zoe", "Girl6.glb", skin="#C98C62", hair="#3B2416", lips="#B44A56", dress="#FF7A59",
         shoes="#FFE7DE", hair_style="long", skirt="tiered", accessory="flower", accent="#FFE066",
         trim="#FFE3A3"),
    Look("lena", "Lena", "Girl7.glb", skin="#F6D0B4", hair="#D89A54", dress="#1FA5A0", shoes="#E8FFFD",
         hair_style="twinbuns", skirt="ballgown", sleeves="puff", accessory="tiara"),
]

LOOK = LOOKS[0]


def colours():
    """Material name -> (colour, roughness) for the current look; build() keeps the ones in use."""
    return {
        "Skin": (LOOK.skin, 0.55),
        "Hair": (LOOK.hair, 0.45),
        "Eyes": ("#231616", 0.25),
        "Lips": (LOOK.lips, 0.4),
        "Dress": (LOOK.dress, 0.5),
        "Shoes": (LOOK.shoes, 0.4),
        "Highlight": ("#FFFFFF", 0.3),
        "Lace": (LOOK.trim, 0.6),
        "Gold": ("#F2C14E", 0.3),
        "Gem": ("#E83A7A", 0.2),
        "Accent": (LOOK.accent, 0.5),
        "Heart": ("#F6B133", 0.5),
    }


# --- skirt profile ---------------------------------------------------------------------------------

# (height, half width, half depth front, half depth back): a fitted waist flaring to a full bell
SKIRT_PROFILE = [
    (1.045, 0.104, 0.080, 0.078),
    (1.025, 0.112, 0.088, 0.086),
    (0.990, 0.134, 0.110, 0.110),
    (0.940, 0.165, 0.140, 0.145),
    (0.870, 0.200, 0.175, 0.185),
    (0.780, 0.238, 0.212, 0.226),
    (0.670, 0.276, 0.250, 0.268),
    (0.550, 0.312, 0.286, 0.308),
    (0.430, 0.344, 0.318, 0.344),
    (0.310, 0.373, 0.347, 0.377),
    (0.200, 0.398, 0.372, 0.406),
    (0.110, 0.417, 0.391, 0.428),
    (0.050, 0.429, 0.403, 0.442),
    (HEM_Z, 0.436, 0.410, 0.450),
]


LACE = True  # a fifth field: the band from this ring down to the next is lace trim

SKIRT_PROFILES = {
    "bell": SKIRT_PROFILE,
    # a ball gown: wider from just under the waist, a rounder dome to a broad hem
    "ballgown": [
        (1.045, 0.104, 0.080, 0.078),
        (1.025, 0.112, 0.088, 0.086),
        (0.990, 0.142, 0.118, 0.118),
        (0.940, 0.190, 0.164, 0.170),
        (0.870, 0.240, 0.212, 0.224),
        (0.780, 0.290, 0.260, 0.276),
        (0.670, 0.338, 0.306, 0.326),
        (0.550, 0.380, 0.348, 0.372),
        (0.430, 0.414, 0.382, 0.410),
        (0.310, 0.442, 0.410, 0.442),
        (0.200, 0.464, 0.432, 0.466),
        (0.110, 0.480, 0.447, 0.484),
        (0.058, 0.490, 0.456, 0.495),
        (HEM_Z + 0.01, 0.495, 0.460, 0.502),  # a touch off the floor: the wide hem dips as it swings
    ],
    # slim A-line: close over the hips, then a straight flare, a little fuller behind
    "aline": [
        (1.045, 0.104, 0.080, 0.078),
        (1.025, 0.112, 0.088, 0.086),
        (0.990, 0.127, 0.103, 0.103),
        (0.940, 0.146, 0.122, 0.127),
        (0.870, 0.166, 0.141, 0.150),
        (0.780, 0.190, 0.164, 0.176),
        (0.670, 0.216, 0.190, 0.204),
        (0.550, 0.244, 0.218, 0.240),
        (0.430, 0.272, 0.246, 0.286),
        (0.310, 0.300, 0.274, 0.326),
        (0.200, 0.325, 0.299, 0.360),
        (0.110, 0.345, 0.318, 0.384),
        (0.050, 0.357, 0.330, 0.397),
        (HEM_Z, 0.363, 0.335, 0.404),
    ],
    # three tiers, each flaring out over the top of the next and edged with lace
    "tiered": [
        (1.045, 0.104, 0.080, 0.078),
        (1.025, 0.112, 0.088, 0.086),
        (0.990, 0.136, 0.112, 0.112),
        (0.900, 0.185, 0.160, 0.169),
        (0.800, 0.226, 0.200, 0.214),
        (0.768, 0.242, 0.216, 0.230, LACE),
        (0.748, 0.254, 0.228, 0.242, LACE),
        (0.738, 0.234, 0.208, 0.222),
        (0.620, 0.266, 0.240, 0.258),
        (0.500, 0.300, 0.274, 0.294),
        (0.448, 0.318, 0.292, 0.314, LACE),
        (0.428, 0.330, 0.304, 0.326, LACE),
        (0.418, 0.310, 0.284, 0.306),
        (0.290, 0.344, 0.318, 0.342),
        (0.150, 0.384, 0.358, 0.384),
        (0.075, 0.404, 0.378, 0.406, LACE),
        (0.040, 0.414, 0.388, 0.417, LACE),
        (HEM_Z, 0.418, 0.392, 0.421),
    ],
}

# folds round the skirt and how deep they go; tiers are gathered finer
SKIRT_FOLD_STYLE = {"bell": (SKIRT_FOLDS, 0.055), "ballgown": (10, 0.05), "aline": (7, 0.04), "tiered": (12, 0.05)}
SKIRT_SEGMENTS_OF = {"tiered": 36, "aline": 36}  # the others keep SKIRT_SEGMENTS
TIERS = [(0.99, 0.748), (0.738, 0.428), (0.418, HEM_Z)]


def profile(style=None):
    return SKIRT_PROFILES[style or LOOK.skirt]


def skirt_size(z, style=None):
    prof = profile(style)
    zs = [p[0] for p in prof][::-1]
    cols = [np.interp(z, zs, [p[k] for p in prof][::-1]) for k in (1, 2, 3)]
    return cols


def fold_depth(z, style):
    """How far the folds have grown at height z: from nothing at the waist to full at the hem, or
    afresh down each tier."""
    if style == "tiered":
        for top, bottom in TIERS:
            if z >= bottom - 1e-6:
                grown = float(C.smoothstep(top, bottom, z))
                return grown if top > 0.9 else 0.35 + 0.65 * grown
        return 1.0
    return float(C.smoothstep(0.98, 0.25, z))


def skirt_point(z, theta, inset=0.0, style=None):
    """Point on the skirt at height z, angle theta (0 = her left, -90 degrees = her front); `style`
    names a skirt other than the look's."""
    style = style or LOOK.skirt
    a, bf, bb = skirt_size(z, style)
    depth = (bf if math.sin(theta) < 0 else bb)
    folds, amount = SKIRT_FOLD_STYLE[style]
    fold = fold_depth(z, style)  # folds deepen towards the hem
    wave = 1.0 + amount * fold * math.cos(folds * theta)
    r = np.array([a * math.cos(theta), depth * math.sin(theta)]) * wave
    n = r / max(np.linalg.norm(r), 1e-9)
    r = r - n * inset
    hem_wave = 0.006 * fold * math.cos(folds * theta) if z < 0.05 else 0.0
    return np.array([r[0], r[1], z + hem_wave])


# --- the body --------------------------------------------------------------------------------------

def torso_ring(z, a, bf, bb, yc=0.0, p=2.0, n=24, dip=0.0, grow=0.0, bust=0.0):
    pts = []
    for j in range(n):
        th = 2.0 * math.pi * j / n
        c, s = math.cos(th), math.sin(th)
        x = (a + grow) * math.copysign(abs(c) ** (2.0 / p), c)
        b = (bf if s < 0 else bb) + grow
        y = b * math.copysign(abs(s) ** (2.0 / p), s) + yc
        if s < 0:  # a soft bust line on the bodice front
            y -= bust * (math.exp(-((x - 0.052) / 0.042) ** 2) + math.exp(-((x + 0.052) / 0.042) ** 2))
        zz = z - dip * max(0.0, -s) ** 3
        pts.append((x, y, zz))
    return np.array(pts)


def build_torso():
    # z, half width, half depth front, back, centre y, squareness
    NECKLINE = 1.300
    rows = [
        (0.900, 0.096, 0.074, 0.078, 0.0, 2.0, 0.0),
        (0.960, 0.094, 0.072, 0.074, 0.0, 2.0, 0.0),
        (WAIST_Z, 0.090, 0.066, 0.068, 0.0, 2.0, 0.0),
        (1.090, 0.100, 0.074, 0.070, 0.0, 2.1, 0.0),
        (1.150, 0.118, 0.088, 0.074, 0.0, 2.2, 0.004),
        (1.205, 0.130, 0.098, 0.078, 0.0, 2.3, 0.014),
        (1.250, 0.134, 0.096, 0.080, 0.0, 2.3, 0.012),
        (NECKLINE, 0.138, 0.088, 0.080, 0.0, 2.4, 0.004),
    ]
    rings, zs, mats = [], [], []
    for z, a, bf, bb, yc, p, bust in rows:
        rings.append(torso_ring(z, a, bf, bb, yc, p, dip=0.025 if z == NECKLINE else 0.0,
                                grow=0.004 if z == NECKLINE else 0.0, bust=bust))
        zs.append(z)
    # a step at the neckline: the bodice stands proud of the skin above it
    skin_rows = [
        (NECKLINE + 0.002, 0.138, 0.088, 0.080, 0.0, 2.4, 0.025),
        (1.335, 0.146, 0.080, 0.078, 0.0, 2.5, 0.0),
        (1.372, 0.150, 0.070, 0.072, 0.0, 2.6, 0.0),
        (1.398, 0.122, 0.062, 0.066, 0.0, 2.4, 0.0),
        (1.418, 0.080, 0.054, 0.058, 0.0, 2.2, 0.0),
        (1.440, 0.050, 0.044, 0.048, 0.004, 2.0, 0.0),
        (1.475, 0.042, 0.040, 0.042, 0.006, 2.0, 0.0),
        (1.510, 0.041, 0.040, 0.041, 0.008, 2.0, 0.0),
    ]
    first_skin = len(rings)
    for z, a, bf, bb, yc, p, dip in skin_rows:
        rings.append(torso_ring(z, a, bf, bb, yc, p, dip=dip, bust=0.004 if z < 1.31 else 0.0))
        zs.append(z)
    n = len(rings[0])
    verts, faces, ring_of = C.loft(rings, cap_start=(0, 0, 0.88), cap_end=(0, 0.008, 1.53))
    part = C.Part("Torso", verts, faces, "Dress")
    # faces: rows of n quads, then start fan, then end fan
    mats = []
    for i in range(len(rings) - 1):
        mats += ["Dress" if i < first_skin else "Skin"] * n
    mats += ["Dress"] * n + ["Skin"] * n
    part.face_materials = mats
    C.orient_outward(part)

    z = part.verts[:, 2]
    x = np.abs(part.verts[:, 0])
    w = C.chain_weights(z, [("Hips", 1.05, 0.04), ("Spine", 1.18, 0.05), ("Chest", 1.43, 0.02),
                            ("Neck", 9.0, 0.01)])
    # the tops of the shoulders ride with the shoulder bones when she shrugs or reaches up
    sh = C.smoothstep(0.06, 0.14, x) * C.smoothstep(1.28, 1.37, z) * 0.75
    for side, sign in (("L", 1.0), ("R", -1.0)):
        on_side = (part.verts[:, 0] * sign > 0).astype(float)
        w["Shoulder." + side] = sh * on_side * w["Chest"]
    w["Chest"] = w["Chest"] * (1.0 - sh)
    part.weights = w
    return part


def build_skirt():
    n = SKIRT_SEGMENTS_OF.get(LOOK.skirt, SKIRT_SEGMENTS)
    prof = profile()
    zs = [p[0] for p in prof]
    lace = [len(p) > 4 and p[4] for p in prof]
    # outer shell from waist to hem, a lip, inner shell back up: one closed piece of cloth
    thetas = [2.0 * math.pi * j / n for j in range(n)]
    outer = [np.array([skirt_point(z, t) for t in thetas]) for z in zs]
    band = np.array([skirt_point(WAIST_Z, t) for t in thetas])
    band[:, :2] *= 1.07  # a waistband ridge where the skirt is gathered
    outer.insert(2, band)
    lace.insert(2, False)
    inner_z = zs[::-1][::2]
    if any(lace):
        # tiers step in and out: the lining turns at each step's inner corner, so it stays inside
        flags = [len(p) > 4 and p[4] for p in prof]
        tucks = {prof[k + 1][0] for k in range(len(prof) - 1) if flags[k] and not flags[k + 1]}
        plain = [z for z, f in zip(zs, flags) if not f]
        inner_z = sorted(set(plain[::2]) | tucks | {HEM_Z, zs[0]})
    if inner_z[-1] != zs[0]:
        inner_z.append(zs[0])
    inner = [np.array([skirt_point(z, t, inset=0.008 if z > 1.0 else 0.006) for t in thetas]) for z in inner_z]
    inner[0][:, 2] = outer[-1][:, 2]
    inner[-1][:, :2] *= 0.92
    rings = outer + inner
    verts, faces, _ = C.loft(rings, wrap=True)
    part = C.Part("Skirt", verts, faces, "Dress")
    if any(lace):
        rows = ["Lace" if i < len(outer) - 1 and lace[i] else "Dress" for i in range(len(rings))]
        rows[len(outer) - 1] = "Lace" if lace[len(outer) - 2] else "Dress"  # the hem's lip
        part.face_materials = [m for m in rows for _ in range(n)]
    C.orient_outward(part)
    part.weights = skirt_weights(part.verts)
    return part


SKIRT_DIRS = [("F", -90.0), ("L", 0.0), ("B", 90.0), ("R", 180.0)]
SKIRT_KNEE_Z = 0.52


def skirt_weights(verts):
    z = verts[:, 2]
    theta = np.degrees(np.arctan2(verts[:, 1], verts[:, 0]))
    upper = C.smoothstep(1.01, 0.95, z)           # hips -> upper skirt bones, round their pivots
    lower = C.smoothstep(SKIRT_KNEE_Z + 0.12, SKIRT_KNEE_Z - 0.10, z)  # upper -> lower skirt bones
    w = {"Hips": 1.0 - upper}
    for name, ang in SKIRT_DIRS:
        d = np.radians((theta - ang + 180.0) % 360.0 - 180.0)
        a = np.where(np.abs(d) < math.pi / 2, np.cos(d) ** 2, 0.0)
        w["Skirt1.%s" % name] = upper * (1.0 - lower) * a
        w["Skirt2.%s" % name] = upper * lower * a
    return w


def build_arm(side):
    sign = 1.0 if side == "L" else -1.0
    flip = np.array([sign, 1.0, 1.0])
    s, e, wr = SHOULDER * flip, ELBOW * flip, WRIST * flip
    d = ARM_DIR * flip
    length = UPPER_ARM + FOREARM
    te = UPPER_ARM / length
    stations = [(0.0, 0.041, 0.041), (0.10, 0.041, 0.040), (0.32, 0.036, 0.035), (te - 0.06, 0.030, 0.029),
                (te, 0.028, 0.027), (te + 0.08, 0.030, 0.027), (0.80, 0.026, 0.023), (1.0, 0.021, 0.018)]
    arm, t = C.tube("Arm." + side, s, wr, stations, "Skin", segments=12, up_hint=(0, -1, 0))
    arm.weights = C.chain_weights(t, [("UpperArm." + side, te, 0.05), ("LowerArm." + side, 1.0, 0.03),
                                      ("Hand." + side, 9.0, 0.0)])
    # the hand: a soft mitten, palm facing her thigh, and a thumb to the front
    ey = np.array([0.0, 1.0, 0.0])
    ez = d
    ex = np.cross(ey, ez)
    rot = np.column_stack([ex, ey, ez])
    hand = C.ellipsoid("Hand." + side, wr + d * 0.055, (0.017, 0.034, 0.066), "Skin", segments=12, rings=8,
                       rotation=rot)
    hand.set_weight("Hand." + side)
    tz = d + np.array([0.0, -0.9, 0.0])
    tz = tz / np.linalg.norm(tz)
    ty = np.cross(tz, ex)
    trot = np.column_stack([ex, ty, tz])
    thumb = C.ellipsoid("Thumb." + side, wr + d * 0.035 + np.array([0, -0.022, 0]), (0.010, 0.011, 0.026),
                        "Skin", segments=8, rings=6, rotation=trot)
    thumb.set_weight("Hand." + side)
    return [arm, hand, thumb]


def build_leg(side):
    sign = 1.0 if side == "L" else -1.0
    flip = np.array([sign, 1.0, 1.0])
    hip, knee, ankle = HIP_JOINT * flip, KNEE * flip, ANKLE * flip
    length = np.linalg.norm(ankle - hip)
    tk = np.linalg.norm(knee - hip) / length
    # slim: the legs live under the skirt and only the shoes are meant to peek out
    stations = [(0.0, 0.045, 0.045), (0.25, 0.045, 0.044), (tk - 0.05, 0.035, 0.035), (tk, 0.033, 0.033),
                (tk + 0.12, 0.034, 0.032), (0.88, 0.025, 0.024), (1.0, 0.023, 0.023)]
    leg, t = C.tube("Leg." + side, hip, ankle, stations, "Skin", segments=10, up_hint=(0, -1, 0))
    leg.weights = C.chain_weights(t, [("UpperLeg." + side, tk, 0.05), ("LowerLeg." + side, 1.0, 0.03),
                                      ("Foot." + side, 9.0, 0.0)])
    shoe = C.ellipsoid("Shoe." + side, np.array([0.085 * sign, -0.04, 0.036]), (0.036, 0.036, 0.085), "Shoes",
                       segments=12, rings=8, rotation=np.array([[1, 0, 0], [0, 0, -1], [0, 1, 0]]))
    shoe.set_weight("Foot." + side)
    return [leg, shoe]


def head_surface(x, z, inflate=0.0):
    """Front surface y of the head at (x, z)."""
    r = HEAD_R + inflate
    q = 1.0 - (x / r[0]) ** 2 - ((z - HEAD_C[2]) / r[2]) ** 2
    return HEAD_C[1] - r[1] * math.sqrt(max(q, 0.0))


def shape_head(p):
    """Narrows the jaw to a soft chin and fills the cheeks a little."""
    p = p.copy()
    zn = p[:, 2] / HEAD_R[2]
    jaw = np.clip(-zn, 0.0, 1.0)
    p[:, 0] *= 1.0 - 0.30 * jaw ** 1.6
    p[:, 1] *= 1.0 - 0.16 * jaw ** 2
    front = np.clip(-p[:, 1] / HEAD_R[1], 0.0, 1.0)
    p[:, 1] -= 0.010 * front * jaw  # chin a touch forward
    return p


def surface_frame(x, z):
    """Rotation whose local Y is the head's outward normal at the front point (x, z)."""
    y = head_surface(x, z)
    p = np.array([x, y, z]) - HEAD_C
    n = p / HEAD_R ** 2
    n = n / np.linalg.norm(n)
    ez = np.array([0.0, 0.0, 1.0])
    ez = ez - n * np.dot(ez, n)
    ez /= np.linalg.norm(ez)
    ex = np.cross(n, ez)
    return np.array([x, y, z]), np.column_stack([ex, n, ez]), n


def build_head():
    parts = []
    head = C.ellipsoid("Head", HEAD_C, HEAD_R, "Skin", segments=24, rings=14, shape=None)
    # shape in the head's own frame
    local = head.verts - HEAD_C
    head.verts = shape_head(local) + HEAD_C
    head.set_weight("Head")
    parts.append(head)

    for sign in (1.0, -1.0):
        # eyes: dark ovals set into the face, a little apart and below the middle of the head
        pos, rot, n = surface_frame(0.045 * sign, 1.560)
        eye = C.ellipsoid("Eye", pos - n * 0.002, (0.017, 0.0075, 0.024), "Eyes", segments=12, rings=8,
                          rotation=rot)
        eye.set_weight("Head")
        parts.append(eye)
        # a catch-light, up and to one side on each eye, so the eyes sparkle at a glance
        pos, rot, n = surface_frame(0.045 * sign + 0.006, 1.569)
        shine = C.ellipsoid("Shine", pos + n * 0.0045, (0.0045, 0.002, 0.0055), "Highlight", segments=8, rings=4,
                            rotation=rot)
        shine.set_weight("Head")
        parts.append(shine)
        # brows, thin and arched, in the hair colour
        pos, rot, n = surface_frame(0.048 * sign, 1.608)
        tilt = np.array([[math.cos(0.18 * sign), -math.sin(0.18 * sign), 0],
                         [math.sin(0.18 * sign), math.cos(0.18 * sign), 0], [0, 0, 1]])
        brow_rot = rot @ np.array([[0, 0, 1], [0, 1, 0], [-1, 0, 0]]) @ tilt.T
        brow = C.ellipsoid("Brow", pos - n * 0.001, (0.0035, 0.004, 0.019), "Hair", segments=8, rings=6,
                           rotation=brow_rot)
        brow.set_weight("Head")
        parts.append(brow)
        # ears, mostly under the hair
        ear = C.ellipsoid("Ear", HEAD_C + np.array([0.104 * sign, 0.012, -0.014]), (0.012, 0.018, 0.026), "Skin",
                          segments=8, rings=6)
        ear.set_weight("Head")
        parts.append(ear)

    pos, rot, n = surface_frame(0.0, 1.499)
    lips = C.ellipsoid("Lips", pos + n * 0.001, (0.016, 0.006, 0.0065), "Lips", segments=12, rings=6,
                       rotation=rot)
    lips.set_weight("Head")
    parts.append(lips)
    pos, rot, n = surface_frame(0.0, 1.531)
    nose = C.ellipsoid("Nose", pos - n * 0.001, (0.009, 0.010, 0.012), "Skin", segments=8, rings=6,
                       rotation=rot)
    nose.set_weight("Head")
    parts.append(nose)
    parts += build_hair()
    return parts


def hairline(azimuth):
    """Polar angle (from the top of the head) where the hair ends, by azimuth (0 = front)."""
    back = (1.0 - math.cos(azimuth)) / 2.0
    side_part = 4.0 * math.sin(azimuth) * math.exp(-((azimuth - 0.5) ** 2) * 2.0)  # a soft side parting
    return math.radians(48.0 + 97.0 * back ** 0.85 + side_part)


def build_hair():
    styles = {"bun": bun_hair, "ponytail": ponytail_hair, "braids": braided_hair, "twinbuns": twin_bun_hair,
              "bob": bob_hair, "long": long_hair, "curly": curly_hair}
    if LOOK.hair_style not in styles:
        C.fail("look %s: no hair style %s" % (LOOK.key, LOOK.hair_style))
    return styles[LOOK.hair_style]()


def hair_cap():
    """Close over the skull, a soft side parting, down to the nape: under every tied-up style."""
    segs, rows = 28, 9
    out_r = HEAD_R + HAIR_GAP
    outer, inner = [], []
    for i in range(1, rows + 1):
        v = i / rows
        ring_o, ring_i = [], []
        for j in range(segs):
            az = 2.0 * math.pi * j / segs
            phi = v * hairline(az)
            # azimuth 0 faces her front (-Y)
            dirv = np.array([math.sin(phi) * math.sin(az), -math.sin(phi) * math.cos(az), math.cos(phi)])
            # sleek and thin at the hairline, fuller over the crown and the back
            gap = HAIR_GAP * (0.3 + 0.7 * float(C.smoothstep(1.0, 0.55, v)))
            fullness = 1.0 + 0.03 * math.sin(min(phi, math.pi) * 0.9) * (0.5 + 0.5 * math.cos(az - math.pi))
            ring_o.append(HEAD_C + dirv * (HEAD_R + gap) * fullness)
            ring_i.append(HEAD_C + dirv * (HEAD_R - 0.004))
        outer.append(np.array(ring_o))
        inner.append(np.array(ring_i))
    # roll the edge in so the hair has a thickness where it meets the skin
    tuck = []
    for j in range(segs):
        az = 2.0 * math.pi * j / segs
        phi = hairline(az) + 0.04
        dirv = np.array([math.sin(phi) * math.sin(az), -math.sin(phi) * math.cos(az), math.cos(phi)])
        tuck.append(HEAD_C + dirv * (HEAD_R + 0.002))
    rings = outer + [np.array(tuck)] + inner[::-3]
    top_o = HEAD_C + np.array([0, 0, out_r[2] * 1.0])
    top_i = HEAD_C + np.array([0, 0, HEAD_R[2] - 0.004])
    verts, faces, _ = C.loft(rings, cap_start=top_o, cap_end=top_i)
    # the head's jaw shaping must not leave the hair floating at the nape: pull it in the same way
    local = verts - HEAD_C
    shaped = shape_head(local)
    verts = HEAD_C + np.where((local[:, 2] < 0)[:, None], shaped, local)
    cap = C.Part("Hair", verts, faces, "Hair")
    C.orient_outward(cap)
    cap.set_weight("Head")
    return cap


def bun_hair():
    cap = hair_cap()
    bun_c = HEAD_C + np.array([0.0, 0.080, 0.128])
    bun_rot = rotation_x(math.radians(-38.0))
    bun = C.ellipsoid("Bun", bun_c, (0.060, 0.058, 0.054), "Hair", segments=16, rings=10, rotation=bun_rot)
    bun.set_weight("Head")
    tie = torus("Tie", bun_c - bun_rot @ np.array([0, 0, 0.036]), 0.043, 0.009, bun_rot, "Dress")
    tie.set_weight("Head")
    return [cap, bun, tie]


def head_dir(phi, az):
    """Unit direction at polar angle phi from the top of the head, azimuth az (0 = her front, + to her
    left), radians."""
    return np.array([math.sin(phi) * math.sin(az), -math.sin(phi) * math.cos(az), math.cos(phi)])


def on_head(phi_deg, az_deg, lift):
    """The point `lift` metres out from the head at (phi, az) in degrees, and the outward normal there."""
    d = head_dir(math.radians(phi_deg), math.radians(az_deg))
    r = HEAD_R + lift
    p = HEAD_C + d * r
    n = d / r
    return p, n / np.linalg.norm(n)


def frame_z(n, up=(0.0, 0.0, 1.0)):
    """A rotation whose local Z is n and local Y as near `up` as it can be."""
    ez = np.asarray(n, float) / np.linalg.norm(n)
    ey = np.asarray(up, float) - ez * np.dot(up, ez)
    if np.linalg.norm(ey) < 1e-6:
        ey = np.array([0.0, -1.0, 0.0]) - ez * np.dot((0.0, -1.0, 0.0), ez)
    ey /= np.linalg.norm(ey)
    ex = np.cross(ey, ez)
    return np.column_stack([ex, ey, ez])


def wrapped(az):
    """An azimuth folded into -pi..pi."""
    return (az + math.pi) % (2.0 * math.pi) - math.pi


def tail_weights(t, head_until, neck_until):
    """Hair that leaves the head and lies on the back: the head at the root, the chest at the tip."""
    return C.chain_weights(t, [("Head", head_until, 0.08), ("Neck", neck_until, 0.08), ("Chest", 9.0, 0.0)])


def ponytail_hair():
    cap = hair_cap()
    root, n = on_head(52.0, 180.0, HAIR_GAP)
    up = np.array([0.0, 0.0, 1.0])
    pts = [root - n * 0.02, root + n * 0.035 + up * 0.012, root + np.array([0, 0.085, -0.04]),
           root + np.array([0, 0.085, -0.15]), root + np.array([0, 0.058, -0.27]),
           root + np.array([0, 0.045, -0.36])]
    tail, t = C.sweep("Ponytail", pts, [0.026, 0.042, 0.056, 0.050, 0.036, 0.012], "Hair", segments=10,
                      samples=3, up_hint=(1, 0, 0))
    tail.weights = tail_weights(t, 0.35, 0.7)
    rot = frame_z(n, up=(0.0, -1.0, 0.0))
    tie = torus("PonytailTie", root + n * 0.018, 0.028, 0.008, rot, "Dress", segs=12, sides=5)
    tie.set_weight("Head")
    parts = [cap, tail, tie]
    TIE_SPOT["at"] = (root + n * 0.03, n)
    return parts


def braid_bulge(t, theta, plaits=9):
    """Three strands crossing: lobes that swap sides down the braid."""
    k = t * plaits
    side = 1.0 if int(k) % 2 == 0 else -1.0
    along = math.sin(math.pi * (k % 1.0))
    return 1.0 + 0.22 * along * max(0.0, math.cos(theta - side * math.pi / 2)) ** 2 - 0.12 * (1.0 - along)


def braided_hair():
    cap = hair_cap()
    parts = [cap]
    for sign in (1.0, -1.0):
        pts = [(0.070 * sign, 0.070, 1.535), (0.082 * sign, 0.122, 1.475), (0.078 * sign, 0.122, 1.390),
               (0.071 * sign, 0.114, 1.300), (0.066 * sign, 0.110, 1.215)]
        side = "L" if sign > 0 else "R"
        braid, t = C.sweep("Braid." + side, [np.array(p) for p in pts], [0.025, 0.030, 0.028, 0.025, 0.020],
                           "Hair", segments=8, samples=4, up_hint=(1, 0, 0),
                           bulge=lambda tt, th: braid_bulge(tt, th), round_end=False)
        braid.weights = tail_weights(t, 0.2, 0.45)
        end = np.array(pts[-1])
        # the end: a tie and a little brush of loose hair under it
        tie = torus("BraidTie." + side, end + np.array([0, 0, 0.002]), 0.019, 0.006, np.eye(3), "Dress", segs=10,
                    sides=5)
        tie.set_weight("Chest")
        tuft = C.ellipsoid("Tuft." + side, end + np.array([0, 0.001, -0.026]), (0.019, 0.017, 0.032), "Hair",
                           segments=8, rings=4)
        tuft.set_weight("Chest")
        parts += [braid, tie, tuft]
    return parts


def twin_bun_hair():
    cap = hair_cap()
    parts = [cap]
    for sign in (1.0, -1.0):
        c, n = on_head(42.0, 112.0 * sign, HAIR_GAP + 0.040)
        rot = frame_z(n)
        side = "L" if sign > 0 else "R"
        bun = C.ellipsoid("Bun." + side, c, (0.057, 0.057, 0.052), "Hair", segments=12, rings=7, rotation=rot)
        bun.set_weight("Head")
        tie = torus("Tie." + side, c - n * 0.036, 0.042, 0.009, rot, "Dress", segs=12, sides=5)
        tie.set_weight("Head")
        parts += [bun, tie]
    return parts


def hanging_hair(name, line, gap, rows, segs=28, hang=math.radians(90.0), drop=0.125, flare=0.0, curl=0.0,
                 bumps=None, back=0.0, inner_rows=4):
    """Hair that covers the head and then falls straight from its widest: bobs, long hair, curls.

    line(az) is the polar angle where the hair ends at each azimuth; past `hang` the hair leaves the
    skull and drops `drop` metres per radian of that angle, flaring out and curling in at its ends.
    `back` lays long hair out over the shoulder blades rather than through them.
    """
    outer, inner = [], []
    for i in range(1, rows + 1):
        v = i / rows
        ro, ri = [], []
        for j in range(segs):
            az = 2.0 * math.pi * j / segs
            end = line(az)
            phi = v * end
            # thin where it frames the face, full everywhere else
            front = float(C.smoothstep(math.radians(95.0), math.radians(35.0), abs(wrapped(az))))
            g = gap * (1.0 - front * (1.0 - (0.3 + 0.7 * float(C.smoothstep(1.0, 0.55, v)))))
            bump = bumps(phi, az) if bumps else 1.0
            if phi <= hang:
                d = head_dir(phi, az)
                ro.append(HEAD_C + d * (HEAD_R + g * bump))
                ri.append(HEAD_C + d * (HEAD_R - 0.004))
                continue
            s = (phi - hang) / max(end - hang, 1e-6)
            d = head_dir(hang, az)
            z = HEAD_C[2] + HEAD_R[2] * math.cos(hang) - (phi - hang) * drop
            grow = 1.0 + flare * math.sin(0.5 * math.pi * s) - curl * float(C.smoothstep(0.75, 1.0, s))
            po = HEAD_C + d * (HEAD_R + g * bump) * grow
            pi = HEAD_C + d * (HEAD_R - 0.004) * grow
            shift = np.array([0.0, back * float(C.smoothstep(1.52, 1.36, z)) * max(0.0, -math.cos(az)), 0.0])
            ro.append(np.array([po[0], po[1], z]) + shift)
            ri.append(np.array([pi[0], pi[1], z + 0.004 * s]) + shift)
        outer.append(np.array(ro))
        inner.append(np.array(ri))
    # the lining: the last row closes the ends, a few more carry it back up to the crown
    pick = sorted(set([rows - 1] + list(range(rows - 1, -1, -max(1, rows // inner_rows)))), reverse=True)
    rings = outer + [inner[k] for k in pick]
    top_o = HEAD_C + np.array([0, 0, HEAD_R[2] + gap])
    top_i = HEAD_C + np.array([0, 0, HEAD_R[2] - 0.004])
    verts, faces, _ = C.loft(rings, cap_start=top_o, cap_end=top_i)
    part = C.Part(name, verts, faces, "Hair")
    C.orient_outward(part)
    part.set_weight("Head")
    return part


def bob_hair():
    def line(az):
        a = abs(wrapped(az))
        return math.radians(66.0 + 86.0 * float(C.smoothstep(math.radians(28.0), math.radians(78.0), a)))
    return [hanging_hair("Hair", line, 0.018, rows=12, flare=0.10, curl=0.10)]


def long_hair():
    def line(az):
        a = abs(wrapped(az))
        side = float(C.smoothstep(math.radians(30.0), math.radians(80.0), a))
        back = float(C.smoothstep(math.radians(100.0), math.radians(165.0), a))
        return math.radians(52.0 + 98.0 * side + 150.0 * back)
    hair = hanging_hair("Hair", line, 0.016, rows=18, flare=0.06, curl=0.04, back=0.03, inner_rows=5)
    z = hair.verts[:, 2]
    hair.weights = C.chain_weights(-z, [("Head", -1.50, 0.03), ("Neck", -1.42, 0.03), ("Chest", 9.0, 0.0)])
    return [hair]


def curly_hair():
    def line(az):
        a = abs(wrapped(az))
        return math.radians(50.0 + 80.0 * float(C.smoothstep(math.radians(30.0), math.radians(85.0), a)))

    def bumps(phi, az):
        return 1.0 + 0.32 * math.sin(8.0 * az + 1.5 * phi) * math.sin(7.0 * phi) + 0.12 * math.sin(13.0 * az)
    return [hanging_hair("Hair", line, 0.062, rows=13, segs=32, hang=math.radians(100.0), flare=0.10,
                         curl=0.22, bumps=bumps)]


TIE_SPOT = {}  # where a ponytail is tied, for a bow

# how far each style stands off the skull where an accessory sits on it
HAIR_LIFT = {"bun": HAIR_GAP, "ponytail": HAIR_GAP, "braids": HAIR_GAP, "twinbuns": HAIR_GAP,
             "bob": 0.018, "long": 0.016, "curly": 0.07}


def build_accessory():
    kind = LOOK.accessory
    if kind is None:
        return []
    lift = HAIR_LIFT[LOOK.hair_style]
    if kind == "tiara":
        return tiara(lift)
    if kind == "flower":
        p, n = on_head(62.0, 76.0, lift)
        return flower(p, n)
    if kind == "bow":
        if "at" in TIE_SPOT:
            p, n = TIE_SPOT["at"]
        else:
            p, n = on_head(62.0, 180.0, lift)
        return bow(p, n)
    C.fail("look %s: no accessory %s" % (LOOK.key, kind))


def tiara(lift):
    """A thin gold band over the front of the head, five points rising to the middle, a gem in front."""
    def phi(az):
        return 34.0 + 26.0 * (az / 72.0) ** 2
    azs = np.linspace(-72.0, 72.0, 9)
    band_pts = [on_head(phi(a), a, lift + 0.003)[0] for a in azs]
    band, _t = C.sweep("Tiara", band_pts, [0.0055] * len(band_pts), "Gold", segments=6, samples=2)
    band.set_weight("Head")
    parts = [band]
    for a, h in ((-36.0, 0.016), (-18.0, 0.025), (0.0, 0.036), (18.0, 0.025), (36.0, 0.016)):
        base, n = on_head(phi(a), a, lift + 0.003)
        up = n * 0.35 + np.array([0.0, 0.0, 1.0]) * 0.65
        up /= np.linalg.norm(up)
        spike = C.ellipsoid("TiaraPoint", base + up * h * 0.5, (0.0075, 0.0045, h * 0.55), "Gold", segments=6,
                            rings=3, rotation=frame_z(up, up=n))
        spike.set_weight("Head")
        parts.append(spike)
    base, n = on_head(phi(0.0), 0.0, lift + 0.003)
    gem = C.ellipsoid("Gem", base + n * 0.006 + np.array([0, 0, 0.010]), (0.011, 0.007, 0.012), "Gem",
                      segments=6, rings=4, rotation=frame_z(n))
    gem.set_weight("Head")
    return parts + [gem]


def flower(p, n):
    """Five round petals and a heart, set into the hair over her left ear."""
    rot = frame_z(n)
    ex, ey = rot[:, 0], rot[:, 1]
    parts = []
    for k in range(5):
        a = 2.0 * math.pi * k / 5 + 0.3
        d = ex * math.cos(a) + ey * math.sin(a)
        across = np.cross(n, d)
        petal = C.ellipsoid("Petal", p + n * 0.005 + d * 0.026, (0.019, 0.006, 0.027), "Accent", segments=8,
                            rings=4, rotation=np.column_stack([across, n, d]))
        petal.set_weight("Head")
        parts.append(petal)
    heart = C.ellipsoid("Heart", p + n * 0.010, (0.013, 0.013, 0.008), "Heart", segments=8, rings=4,
                        rotation=rot)
    heart.set_weight("Head")
    return parts + [heart]


def bow(p, n):
    """A ribbon bow: two loops, a knot and two short tails, lying on the hair."""
    rot = frame_z(n, up=(0.0, 0.0, 1.0))
    ex, ey = rot[:, 0], rot[:, 1]
    if abs(ey[2]) < 0.5:  # on the back of a ponytail the bow stands upright across it
        rot = frame_z(n, up=(0.0, -1.0, 0.0))
        ex, ey = rot[:, 0], rot[:, 1]
    parts = []
    for sign in (1.0, -1.0):
        d = ex * sign * math.cos(0.25) + ey * math.sin(0.25)
        across = np.cross(n, d)
        loop = C.ellipsoid("BowLoop", p + n * 0.012 + d * 0.046, (0.030, 0.014, 0.044), "Accent", segments=8,
                           rings=5, rotation=np.column_stack([across, n, d]))
        loop.set_weight("Head")
        t = -ey * math.cos(0.45) + ex * sign * math.sin(0.45)
        tail = C.ellipsoid("BowTail", p + n * 0.010 + t * 0.036, (0.013, 0.006, 0.030), "Accent", segments=6,
                           rings=4, rotation=np.column_stack([np.cross(n, t), n, t]))
        tail.set_weight("Head")
        parts += [loop, tail]
    knot = C.ellipsoid("BowKnot", p + n * 0.017, (0.016, 0.015, 0.013), "Accent", segments=8, rings=5,
                       rotation=rot)
    knot.set_weight("Head")
    return parts + [knot]


def build_sleeves():
    """Off-the-shoulder puffs, gathered, riding on the upper arms."""
    if LOOK.sleeves is None:
        return []
    if LOOK.sleeves != "puff":
        C.fail("look %s: no sleeves %s" % (LOOK.key, LOOK.sleeves))
    parts = []
    for side, sign in (("L", 1.0), ("R", -1.0)):
        flip = np.array([sign, 1.0, 1.0])
        d = ARM_DIR * flip
        ey = np.array([0.0, 1.0, 0.0])
        rot = np.column_stack([np.cross(ey, d), ey, d])
        centre = SHOULDER * flip + d * 0.045

        def gather(p):
            th = np.arctan2(p[:, 1], p[:, 0])
            out = p.copy()
            out[:, :2] *= (1.0 + 0.07 * np.cos(10.0 * th))[:, None] * (1.0 - 0.25 * (p[:, 2] / 0.07) ** 4)[:, None]
            return out
        puff = C.ellipsoid("Sleeve." + side, centre, (0.060, 0.058, 0.070), "Dress", segments=12, rings=6,
                           rotation=rot, shape=gather)
        along = (puff.verts - SHOULDER * flip) @ d
        puff.weights = C.chain_weights(along, [("Shoulder." + side, 0.0, 0.03), ("UpperArm." + side, 9.0, 0.0)])
        parts.append(puff)
    return parts


def rotation_x(a):
    return np.array([[1, 0, 0], [0, math.cos(a), -math.sin(a)], [0, math.sin(a), math.cos(a)]])


def torus(name, centre, major, minor, rot, material_name, segs=18, sides=6):
    rings = []
    for i in range(segs):
        u = 2.0 * math.pi * i / segs
        ring = []
        for j in range(sides):
            v = 2.0 * math.pi * j / sides
            r = major + minor * math.cos(v)
            ring.append((r * math.cos(u), r * math.sin(u), minor * math.sin(v)))
        rings.append(np.array(ring))
    verts, faces, _ = C.loft(rings, wrap=True)
    verts = verts @ rot.T + centre
    part = C.Part(name, verts, faces, material_name)
    return C.orient_outward(part)


# --- the skeleton ----------------------------------------------------------------------------------

def bone_table():
    b = [
        ("Hips", (0, 0, 0.95), (0, 0, 1.05), None),
        ("Spine", (0, 0, 1.05), (0, 0, 1.18), "Hips"),
        ("Chest", (0, 0, 1.18), (0, 0, 1.40), "Spine"),
        ("Neck", (0, 0, 1.40), (0, 0.004, 1.47), "Chest"),
        ("Head", (0, 0.004, 1.47), (0, 0, 1.68), "Neck"),
        ("Crown", (0, -0.004, HEAD_C[2] + HEAD_R[2] + HAIR_GAP),
         (0, -0.004, HEAD_C[2] + HEAD_R[2] + HAIR_GAP + 0.06), "Head"),
    ]
    for side, sign in (("L", 1.0), ("R", -1.0)):
        f = np.array([sign, 1.0, 1.0])
        b += [
            ("Shoulder." + side, tuple(np.array([0.03, 0.0, 1.372]) * f), tuple(SHOULDER * f), "Chest"),
            ("UpperArm." + side, tuple(SHOULDER * f), tuple(ELBOW * f), "Shoulder." + side),
            ("LowerArm." + side, tuple(ELBOW * f), tuple(WRIST * f), "UpperArm." + side),
            ("Hand." + side, tuple(WRIST * f), tuple((WRIST + ARM_DIR * HAND) * f), "LowerArm." + side),
        ]
    for side, sign in (("L", 1.0), ("R", -1.0)):
        f = np.array([sign, 1.0, 1.0])
        b += [
            ("UpperLeg." + side, tuple(HIP_JOINT * f), tuple(KNEE * f), "Hips"),
            ("LowerLeg." + side, tuple(KNEE * f), tuple(ANKLE * f), "UpperLeg." + side),
            ("Foot." + side, tuple(ANKLE * f), tuple(TOE * f), "LowerLeg." + side),
        ]
    for name, ang in SKIRT_DIRS:
        t = math.radians(ang)
        # the skirt bones sit just inside the look's own skirt: the cloth's poses (pooling on the
        # floor, lying over her knees) are worked out from where they are
        top = skirt_point(0.985, t, inset=0.03)
        knee = skirt_point(SKIRT_KNEE_Z, t, inset=0.03)
        hem = skirt_point(HEM_Z + 0.01, t, inset=0.03)
        b += [
            ("Skirt1.%s" % name, tuple(top), tuple(knee), "Hips"),
            ("Skirt2.%s" % name, tuple(knee), tuple(hem), "Skirt1.%s" % name),
        ]
    return b


# --- clips -----------------------------------------------------------------------------------------
#
# Angles follow common.py: "rot" X+ pitches an upright bone forward and swings a hanging one back,
# Y+ leans an upright bone to her left and lowers her left arm, Z+ turns her towards her left.
# Every .R bone mirrors its .L twin unless a pose names it.

TAU = 2.0 * math.pi
ARMS_OUT = 14.0    # degrees out from hanging straight: beside the skirt, clear of its folds


def arm_dir(out, forward):
    """Straight down, turned out to her side by `out` degrees and to the front by `forward`."""
    o, f = math.radians(out), math.radians(forward)
    return (math.sin(o) * math.cos(f), -math.sin(f), -math.cos(o) * math.cos(f))


def standing(breath=0.0, sway=0.0):
    return {
        "Chest": ("rot", (-1.2 * breath, 0.0, 0.0)),
        "Spine": ("rot", (0.0, 0.9 * sway, 0.0)),
        "Hips": ("rot", (0.0, -0.6 * sway, 0.0)),
        "Head": ("rot", (1.5 * breath, 1.5 * sway, 0.0)),
        "UpperArm.L": ("laim", arm_dir(ARMS_OUT + 0.8 * breath, 4.0)),
        "UpperArm.R": ("laim", C.mirror_dir(arm_dir(ARMS_OUT - 0.8 * breath, 4.0))),
        "LowerArm.L": ("hinge", 14.0, (0.15, -1.0, 0.0)),
        "Hand.L": ("hinge", 8.0, (0.3, -1.0, 0.0)),
        "offset": (0.0, 0.0, 0.002 * breath),
    }


def mirror(r):
    return C.mirror_rot(r)


def idle_pose(p):
    ph = TAU * p
    pose = standing(breath=math.sin(2 * ph), sway=math.sin(ph))
    pose["Head"] = ("rot", (1.5 * math.sin(2 * ph), 1.6 * math.sin(ph), 2.5 * math.sin(ph + 0.9)))
    lag = math.sin(ph - 0.8)
    for side, sign in (("L", 1.0), ("R", -1.0)):
        pose["Skirt1.%s" % side] = ("rot", mirror((0.0, 0.8 * lag, 0.0)) if sign < 0 else (0.0, 0.8 * lag, 0.0))
    return C.with_mirror(pose)


def stride_legs(pose, ph, swing, knee, knee_base, foot):
    for side, shift in (("L", 0.0), ("R", math.pi)):
        a = ph + shift
        # more reach to the front than kick to the back, where the skirt is closest
        pose["UpperLeg." + side] = ("rot", (-swing * (0.275 + 0.725 * math.sin(a)), 0.0, 0.0))
        pose["LowerLeg." + side] = ("rot", (knee_base + knee * (0.5 + 0.5 * math.cos(a)), 0.0, 0.0))
        pose["Foot." + side] = ("rot", (foot * math.cos(a + 0.4), 0.0, 0.0))


def skirt_follow(pose, ph, gain, trail, flare, lag=0.6):
    """The skirt swings with the legs, a little behind them, and streams back with the speed."""
    for side, shift in (("L", 0.0), ("R", math.pi)):
        a = ph + shift
        y = -flare if side == "L" else flare
        pose["Skirt1.%s" % side] = ("rot", (-gain * math.sin(a - lag * 0.5) + trail * 0.5, y, 0.0))
        pose["Skirt2.%s" % side] = ("rot", (-gain * 0.6 * math.sin(a - lag), y * 0.5, 0.0))
    lead = abs(math.sin(ph - lag * 0.5))
    pose["Skirt1.F"] = ("rot", (-gain * 0.35 * lead + trail * 0.2, 0.0, 0.0))
    pose["Skirt2.F"] = ("rot", (-gain * 0.2 * abs(math.sin(ph - lag)), 0.0, 0.0))
    pose["Skirt1.B"] = ("rot", (trail + 0.25 * gain * math.cos(2 * ph), 0.0, 0.0))
    pose["Skirt2.B"] = ("rot", (trail * 0.6 + 0.2 * gain * math.cos(2 * ph - lag), 0.0, 0.0))


def run_pose(p):
    ph = TAU * p
    s = math.sin(ph)
    pose = {
        "offset": (0.0, 0.0, 0.012 - 0.018 * math.cos(2 * ph)),
        # hips rock side to side with each step; she leans into the run, head up and steady
        "Hips": ("rot", (0.0, 3.0 * s, -6.0 * s)),
        "Spine": ("rot", (8.0 + 2.0 * math.cos(2 * ph), -2.0 * s, 3.0 * s)),
        "Chest": ("rot", (4.0, -0.5 * s, 5.0 * s)),
        "Neck": ("rot", (-4.0, 0.0, -1.0 * s)),
        "Head": ("rot", (-5.0 - 1.5 * math.cos(2 * ph), -0.5 * s, -1.5 * s)),
    }
    stride_legs(pose, ph, swing=22.0, knee=40.0, knee_base=12.0, foot=12.0)
    # a light, girly run: elbows bent and a little out, forearms swinging across and out, loose wrists
    for side, shift in (("L", 0.0), ("R", math.pi)):
        a = math.sin(ph + shift)
        out = math.radians(28.0 + 16.0 * a)
        entries = {
            "UpperArm": ("laim", arm_dir(24.0 + 6.0 * a, 6.0 - 38.0 * a)),
            "LowerArm": ("hinge", 74.0 + 14.0 * max(0.0, -a), (math.sin(out), -math.cos(out), 0.0)),
            "Hand": ("hinge", 20.0 + 10.0 * a, (0.8, -0.6, 0.0)),
        }
        for bone, e in entries.items():
            pose[bone + "." + side] = e if side == "L" else C.mirror_entry(e)
    skirt_follow(pose, ph, gain=11.0, trail=9.0, flare=3.5)
    return pose


def walk_pose(p):
    ph = TAU * p
    s = math.sin(ph)
    pose = {
        "offset": (0.0, 0.0, 0.004 - 0.008 * math.cos(2 * ph)),
        "Hips": ("rot", (0.0, 1.2 * s, -4.0 * s)),
        "Spine": ("rot", (1.5, 0.0, 2.0 * s)),
        "Chest": ("rot", (0.0, -0.6 * s, 3.0 * s)),
        "Head": ("rot", (0.0, 0.0, -2.0 * s)),
    }
    stride_legs(pose, ph, swing=15.0, knee=22.0, knee_base=4.0, foot=8.0)
    for side, shift in (("L", 0.0), ("R", math.pi)):
        a = math.sin(ph + shift)
        entries = {
            "UpperArm": ("laim", arm_dir(ARMS_OUT + 1.0, 3.0 - 15.0 * a)),
            "LowerArm": ("hinge", 16.0 + 10.0 * max(0.0, -a), (0.15, -1.0, 0.0)),
            "Hand": ("hinge", 8.0, (0.3, -1.0, 0.0)),
        }
        for bone, e in entries.items():
            pose[bone + "." + side] = e if side == "L" else C.mirror_entry(e)
    skirt_follow(pose, ph, gain=5.0, trail=1.5, flare=1.0, lag=0.8)
    return pose


HANG_LIFT = 0.06                   # hanging, her toes point down: lift her clear of the floor
HANG_GRIP = (0.10, -0.04, 1.80 + HANG_LIFT)   # her left wrist under the rope (model axes)


def hang_pose(p):
    ph = TAU * p
    s = math.sin(ph)
    pose = {
        "offset": (0.0, 0.0, HANG_LIFT),
        "Hips": ("rot", (0.8 * s, 0.0, 1.5 * math.sin(ph + 0.5))),
        "Chest": ("rot", (-3.0, 0.0, 0.0)),
        "Neck": ("rot", (-3.0, 0.0, 0.0)),
        "Head": ("rot", (-7.0, 0.0, 1.5 * s)),
        "Shoulder.L": ("rot", (0.0, -14.0, 0.0)),
        "UpperArm.L": ("ik", HANG_GRIP, (1.0, 0.1, 0.0)),
        "Hand.L": ("aim", (-0.25, -0.1, 1.0), 80.0),  # palms turned in round the rope
        "UpperLeg.L": ("rot", (-8.0 - 5.0 * s, 2.6, 0.0)),
        "LowerLeg.L": ("rot", (16.0 + 4.0 * math.sin(ph - 0.7), 0.0, 0.0)),
        "Foot.L": ("rot", (28.0, 0.0, 0.0)),
    }
    lag = math.sin(ph - 0.6)
    # with nothing under her the skirt hangs straighter than it stands
    pose["Skirt1.F"] = ("rot", (5.0 - 3.5 * lag, 0.0, 0.0))
    pose["Skirt1.B"] = ("rot", (-6.0 - 3.5 * lag, 0.0, 0.0))
    pose["Skirt1.L"] = ("rot", (-3.5 * lag, 5.5, 0.0))
    pose["Skirt2.F"] = ("rot", (-3.0 * math.sin(ph - 1.1), 0.0, 0.0))
    pose["Skirt2.B"] = ("rot", (-3.0 * math.sin(ph - 1.1), 0.0, 0.0))
    pose["Skirt2.L"] = ("rot", (-3.0 * math.sin(ph - 1.1), 1.0, 0.0))
    return C.with_mirror(pose)


SWING_GRIP = (0.29, -0.07, 1.43)   # her left wrist on the rope; the hand reaches to head height


def swing_pose(p):
    ph = TAU * p
    s = math.sin(ph)
    pump = 0.5 + 0.5 * s     # 1 = legs out at the front of the swing, 0 = tucked under
    pose = {
        "Spine": ("rot", (-3.0 - 7.0 * pump, 0.0, 0.0)),
        "Chest": ("rot", (-2.0, 0.0, 0.0)),
        "Neck": ("rot", (2.0 + 3.0 * pump, 0.0, 0.0)),
        "Head": ("rot", (2.0 + 3.0 * pump, 0.0, 0.0)),
        "UpperArm.L": ("ik", SWING_GRIP, (0.9, 0.3, -1.0)),
        "Hand.L": ("aim", (-0.05, -0.1, 1.0)),
        "UpperLeg.L": ("aim", (0.03, -1.0, 0.05 + 0.1 * pump)),
        "LowerLeg.L": ("aim", (0.0, -0.2 - 0.6 * pump, -1.0 + 0.3 * pump)),
        "Foot.L": ("rot", (15.0, 0.0, 0.0)),
        # the skirt lies over her lap and falls from her knees and off the sides of the seat
        "Skirt1.F": ("aim", (0.0, -1.0, 0.12 + 0.1 * pump)),
        "Skirt2.F": ("aim", (0.0, -0.35 - 0.75 * pump, -1.0 + 0.45 * pump)),
        "Skirt1.L": ("drop", (0.6, -0.8), 0.80 + 0.03 * pump),
        "Skirt2.L": ("aim", (0.2, -0.2 - 0.5 * pump, -1.0)),
        "Skirt1.B": ("aim", (0.0, 0.45, -1.0)),
        "Skirt2.B": ("aim", (0.0, 0.2 + 0.15 * pump, -1.0)),
    }
    return C.with_mirror(pose)


# Where the skirt bones end when the cloth lies on the floor: the surface sits a few centimetres
# outside the bones, and once they lie low that outside faces down.
SKIRT_FLOOR_KNEE = 0.16
SKIRT_FLOOR_HEM = 0.10
# wide and stepped skirts reach further past their bones and sag lower between them: lying on the
# floor their bones stay a little higher
SKIRT_FLOOR_LIFT = {"ballgown": 0.008, "tiered": 0.01}
# a slim skirt lies closer over her raised knees as she falls back: its front stands higher over them
FALL_BACK_KNEE_ROOM = {"aline": 0.05}


def floor_hem():
    return SKIRT_FLOOR_HEM + SKIRT_FLOOR_LIFT.get(LOOK.skirt, 0.0)


def floor_knee():
    return SKIRT_FLOOR_KNEE + SKIRT_FLOOR_LIFT.get(LOOK.skirt, 0.0)


def pooled_skirt(drop):
    """Skirt bones for hips lowered by `drop`: the bell spreads so the hem stays on the floor."""
    pose = {}
    knee_z = max(floor_knee(), SKIRT_KNEE_Z - drop)
    for name, ang in SKIRT_DIRS:
        out = (math.cos(math.radians(ang)), math.sin(math.radians(ang)))
        pose["Skirt1.%s" % name] = ("drop", out, knee_z)
        pose["Skirt2.%s" % name] = ("drop", out, floor_hem())
    return pose


def ease(u, start=0.0, end=1.0):
    return float(C.smoothstep(start, end, u))


def lerp3(a, b, w):
    return tuple(x + (y - x) * w for x, y in zip(a, b))


# The falls are posed afresh on every frame from a few eased measures (how far the hips have
# dropped, how far she leans), so the floor rules hold all the way through, not only at keys.
# The first fifth of each blends out of the run.

RIG = None  # set by make_clips: the falls ask where the knees and skirt bones end up


def fall_keys(frames, start, pose_at, lead_in=0.2):
    keys = []
    first = pose_at(0.0)
    for f in range(frames + 1):
        t = f / frames
        if t < lead_in:
            keys.append((f, {"blend": (start, first, ease(t / lead_in))}))
        else:
            keys.append((f, pose_at((t - lead_in) / (1.0 - lead_in))))
    return keys


def fail_pose(u):
    """Stumbling forward down to her knees, skirt pooling round her, slumped over with her hands
    resting on the skirt in front of her knees (u from 0 to 1)."""
    drop = 0.03 + 0.46 * ease(u, 0.0, 0.7)
    lean = 24.0 + 30.0 * ease(u, 0.1, 0.95)
    sink = ease(u, 0.0, 0.7)
    kneel = ease(u, 0.45, 0.8)
    # ankles: from a stumbling step to tucked under her, toes on the floor
    knee_floor = np.array([0.10, -0.11, 0.035])
    ankle_end = tuple(knee_floor + np.array([0.0, 0.41, 0.095]))
    left = lerp3(lerp3((0.09, -0.13, 0.10), (0.10, 0.14, 0.11), sink), ankle_end, kneel)
    right = lerp3(lerp3((-0.09, 0.12, 0.15), (-0.10, 0.14, 0.11), sink), C.mirror_dir(ankle_end), kneel)
    pose = {
        "offset": (0.0, 0.0, -drop),
        "Spine": ("rot", (lean * 0.55, 0.0, 0.0)),
        "Chest": ("rot", (lean * 0.45, 0.0, 0.0)),
        "Neck": ("rot", (6.0 * kneel, 0.0, 0.0)),
        "Head": ("rot", (-14.0 + 28.0 * ease(u, 0.4, 1.0), 0.0, 4.0 * kneel)),
        "Shoulder.L": ("rot", (0.0, 4.0 * kneel, 0.0)),
        "UpperLeg.L": ("ik", left, (0.0, -1.0, -0.2)),
        "UpperLeg.R": ("ik", right, (0.0, -1.0, -0.2)),
        "Foot.L": ("drop", (0.0, -1.0), 0.03),
        "Foot.R": ("drop", (0.0, -1.0), 0.03),
    }
    pose.update(pooled_skirt(drop))
    _turns, heads = RIG.solve(pose)
    knee = min(heads["LowerLeg.L"].z, heads["LowerLeg.R"].z)
    for name in ("F", "L", "R"):
        kind, d, z = pose["Skirt1." + name]
        pose["Skirt1." + name] = (kind, d, max(z, knee + 0.08))
    # arms flung out to catch herself, then coming to rest on the skirt before her knees
    wrist = lerp3(lerp3((0.30, -0.45, 1.25), (0.24, -0.55, 0.70), ease(u, 0.0, 0.5)),
                  (0.16, -0.50, 0.31), ease(u, 0.5, 0.95))
    pose["UpperArm.L"] = ("ik", wrist, (0.7, 0.4, 0.1))
    pose["Hand.L"] = ("aim", lerp3((0.3, -0.8, 0.3), (0.2, -0.6, -1.0), ease(u, 0.3, 0.9)))
    return C.with_mirror(pose)


def skirt_height_at(pose, bone, reach):
    """Height of the skirt's outside `reach` metres out along a first skirt bone, in a pose."""
    _turns, heads = RIG.solve(pose)
    tails = {n: heads[c] for n in RIG.order for c in RIG.children[n][:1]}
    h, t = heads[bone], tails[bone]
    flat = (t - h).xy.length
    w = min(max((reach - h.xy.length) / max(flat, 1e-6), 0.0), 1.0)
    return h.z + (t.z - h.z) * w + 0.035


def fall_back_pose(u):
    """Knocked back onto her bottom: legs slide out in front under the skirt, she leans back and
    props herself on her hands on the skirt beside her."""
    drop = 0.03 + 0.77 * ease(u, 0.0, 0.65)
    back = -6.0 - 36.0 * ease(u, 0.1, 1.0)
    out = ease(u, 0.1, 0.7)
    pose = {
        "offset": (0.0, 0.0, -drop),
        "Hips": ("rot", (back * 0.45, 0.0, 0.0)),
        "Spine": ("rot", (back * 0.35, 0.0, 0.0)),
        "Chest": ("rot", (back * 0.2, 0.0, 0.0)),
        "Neck": ("rot", (-back * 0.35, 0.0, 0.0)),
        "Head": ("rot", (12.0 - 4.0 * out - back * 0.3, 0.0, 3.0 * out)),
        "UpperLeg.L": ("ik", (0.10, -0.16 - 0.68 * out, 0.10), (0.0, -0.5, 1.0)),
        "Foot.L": ("aim", lerp3((0.0, -1.0, -0.4), (0.15, -0.8, 0.6), out)),
    }
    pose = C.with_mirror(pose)
    # the skirt: over her legs in front, spread on the floor to the sides and behind
    _turns, heads = RIG.solve(pose)
    knee = heads["LowerLeg.L"]
    ankle = heads["Foot.L"]
    room = FALL_BACK_KNEE_ROOM.get(LOOK.skirt, 0.0)
    pose["Skirt1.F"] = ("drop", (0.0, -1.0), max(SKIRT_KNEE_Z - drop, knee.z + 0.14 + room))
    pose["Skirt2.F"] = ("drop", (0.0, -1.0), max(HEM_Z + 0.01 - drop, ankle.z + 0.16, floor_hem()))
    # leaning back tips the skirt's sides and back down, and between the bones the cloth sags lower
    knee_low = max(SKIRT_KNEE_Z - drop, floor_knee() + 0.04 * out)
    hem_low = max(HEM_Z + 0.01 - drop, floor_hem() + 0.07 * out)
    for side, d in (("L", (1.0, -0.2 * out)), ("R", (-1.0, -0.2 * out)), ("B", (0.0, 1.0))):
        # a slim skirt's sides stay up over her knees while they are raised
        side_low = max(knee_low, knee.z - 0.02) if room and side != "B" else knee_low
        pose["Skirt1." + side] = ("drop", d, side_low)
        pose["Skirt2." + side] = ("drop", d, hem_low)
    # arms: thrown up as she goes, then hands down on the skirt beside her
    reach = 0.40
    rest_z = skirt_height_at(pose, "Skirt1.L", reach) + 0.03
    wrist = lerp3((0.42, -0.30, 1.30 - drop), (reach, 0.12, rest_z), ease(u, 0.25, 0.85))
    pose["UpperArm.L"] = ("ik", wrist, (0.5, 1.0, 0.2))
    pose["UpperArm.R"] = ("ik", C.mirror_dir(wrist), C.mirror_dir((0.5, 1.0, 0.2)))
    hand = lerp3((0.2, -0.3, 1.0), (0.45, 0.55, -0.4), ease(u, 0.3, 0.85))
    pose["Hand.L"] = ("aim", hand)
    pose["Hand.R"] = ("aim", C.mirror_dir(hand))
    return pose


CLIPS = [
    # name, frames, loops
    ("Idle", 60, True),
    ("Run", 20, True),
    ("Walk", 30, True),
    ("Hang", 30, True),
    ("Swing", 30, True),
    ("Fail", 30, False),
    ("FallBack", 30, False),
]


def clip_keys(name, frames):
    loops = {"Idle": idle_pose, "Run": run_pose, "Walk": walk_pose, "Hang": hang_pose, "Swing": swing_pose}
    if name in loops:
        fn = loops[name]
        return C.sampled_keys(frames, lambda p: C.with_mirror(fn(p)))
    if name == "Fail":
        return fall_keys(frames, C.with_mirror(run_pose(0.0)), fail_pose)
    return fall_keys(frames, C.with_mirror(run_pose(0.0)), fall_back_pose)


def make_clips(rig):
    global RIG
    RIG = rig
    for name, frames, loop in CLIPS:
        keys = clip_keys(name, frames)
        if keys[-1][0] != frames:
            C.fail("clip %s ends at frame %d, expected %d" % (name, keys[-1][0], frames))
        rig.clip(name, keys, loop)


# --- build -----------------------------------------------------------------------------------------

def build():
    C.clear_scene()
    TIE_SPOT.clear()
    parts = [build_torso(), build_skirt()]
    parts += build_arm("L") + build_arm("R")
    parts += build_leg("L") + build_leg("R")
    parts += build_head()
    parts += build_sleeves() + build_accessory()
    used = set()
    for p in parts:
        used.update(p.face_materials or [p.material_name])
    mats = [C.material(name, colour, rough) for name, (colour, rough) in colours().items() if name in used]
    body, ranges = C.build_mesh("Girl", parts, mats)
    arm = C.build_armature("GirlRig", bone_table())
    C.skin_to(body, arm)
    return body, arm, ranges


# --- checks ----------------------------------------------------------------------------------------

LIMBS = ("Arm.", "Hand.", "Thumb.", "Leg.", "Shoe.", "Sleeve.")
HANGING_HAIR = ("Ponytail", "Braid.", "Tuft.")


def check_clips(body, arm, ranges):
    """Poses every frame of every clip and looks for legs through the skirt, arms through the body,
    hair that falls on her back through it, and anything under the floor. Returns a list of problems."""
    sides = ("L", "R")
    legs = C.vertices_of(ranges, ["Leg." + s for s in sides] + ["Shoe." + s for s in sides])
    leg_edges = C.edges_within(body, legs)
    skirt_faces = C.faces_of(body, ranges, ["Skirt"])
    # the body is everything but the limbs: the torso, the skirt, the head, the hair and what is in it
    body_faces = C.faces_of(body, ranges, [n for n in ranges if not n.startswith(LIMBS)])
    forearms = C.mostly(body, {"LowerArm." + s for s in sides} | {"Hand." + s for s in sides})
    upper = C.mostly(body, {"UpperArm." + s for s in sides})
    arm_verts = C.vertices_of(ranges, ["Arm." + s for s in sides] + ["Hand." + s for s in sides]
                              + ["Thumb." + s for s in sides])
    fore_edges = C.edges_within(body, forearms & arm_verts)
    # the top of the upper arm sits inside the shoulder by design; from mid-arm down it must stay out
    co0 = np.array([v.co for v in body.data.vertices])
    upper_low = {i for i in upper & arm_verts if co0[i][2] < SHOULDER[2] - 0.12}
    upper_edges = C.edges_within(body, upper_low)
    tests = [
        ("a leg passes through the skirt", skirt_faces, leg_edges),
        ("an arm passes through the body", body_faces, fore_edges),
        ("an arm passes through the body", skirt_faces, upper_edges),
    ]
    hanging = [n for n in ranges if n.startswith(HANGING_HAIR)]
    if LOOK.hair_style == "long":
        hanging.append("Hair")
    if hanging:
        hair_edges = C.edges_within(body, C.vertices_of(ranges, hanging))
        tests.append(("her hair passes through her back", C.faces_of(body, ranges, ["Torso"]), hair_edges))
    return C.run_checks(body, arm, CLIPS, tests)


def choose_look():
    global LOOK
    args = C.script_args()
    if "--look" not in args:
        return LOOKS[0]
    i = args.index("--look")
    keys = [look.key for look in LOOKS]
    if i + 1 >= len(args) or args[i + 1].lower() not in keys:
        C.fail("--look takes one of %s" % ", ".join(keys))
    LOOK = LOOKS[keys.index(args[i + 1].lower())]
    return LOOK


def main():
    look = choose_look()
    out = C.output_path(look.file)
    body, arm, ranges = build()
    make_clips(C.Rig(arm))
    if "--skip-checks" not in C.script_args():
        problems = check_clips(body, arm, ranges)
        for p in problems:
            print("check: " + p)
        if problems:
            C.fail("%d problems in the clips; nothing written (--skip-checks to write anyway)" % len(problems))
    C.export_glb(out)
    tris = sum(len(p.vertices) - 2 for p in body.data.polygons)
    print("girl: %s, %d vertices, %d triangles -> %s (%d bytes)" % (look.name, len(body.data.vertices), tris,
                                                                   out, os.path.getsize(out)))


if __name__ == "__main__":
    main()
