"""The hair runner: the runner girl with long loose hair, her hair as strands of bone chains, and the
piece of hair a saw throws off.

    blender -b --python tools/models/hair_girl.py [-- --out FOLDER]

Writes three files into assets/Models/ (or FOLDER):

- HairGirl.glb: the girl, rigged and animated as the dress runner's girl (girl.py builds her body, her
  bones and her clips), her hair up in a cap without the bun, and a dress of her own colour. Her mesh's
  second material is `Hair`, the one the game colours by the picked slot.
- HairStrands.glb: the long hair on its own. Its origin is the hair's root; each strand is an armature
  of its own (`Strand01`..) hanging along -Y from there: a chain of bones `S01_B0`..`S01_B5` ending in a
  tip bone `S01_End`, drawn as a tapered tube skinned to the chain. The game hangs the file under the
  head and makes a strand longer by scaling its node along Y, so every strand's bones lie along its Y;
  across (X and Z) the file holds the strands CROSS_SCALE times narrower, for the game's node scale.
- HairPiece.glb: a short wavy lock with a chain of its own and a looping `Wave` clip.

See README.md beside this file for the axes and conventions.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402
import girl as G  # noqa: E402  (her body, rig and clips)
import props_common as P  # noqa: E402  (the --out folder)

# --- the hair's measurements (metres, Blender axes: X her left, Y her back, Z up) -----------------

STRANDS = 14
BONES = 6              # jiggle bones a strand, before its tip bone
STRAND_LENGTH = 0.12   # at length 1; the game scales a strand up to 15 times this
ROOT_RADIUS = 0.026
TIP_RADIUS = 0.010
TUBE_SIDES = 8
RINGS_PER_BONE = 3

HAIR_COLOUR = "#4B2600"    # the first colour slot of the game's hair
DRESS_COLOUR = "#7A5BD6"   # her own dress: the dress runner's is rose

# The game keeps a strand's length in its node's Y scale and every strand node at this scale across,
# so a strand bends and swings without turning flat at either end of its lengths (a swing under a
# scale much longer than it is wide would squash it). The strands are built at their true width and
# then drawn in this much across, to be widened again by the node.
CROSS_SCALE = 7.0

PIECE_BONES = 4
PIECE_LENGTH = 0.5


# --- the girl --------------------------------------------------------------------------------------

def build_girl():
    C.clear_scene()
    colours = dict(G.colours())
    colours["Dress"] = (DRESS_COLOUR, colours["Dress"][1])
    mats = [C.material(name, colour, rough) for name, (colour, rough) in colours.items()]
    if [m.name for m in mats][1] != "Hair":
        C.fail("the hair material must be the mesh's second one")
    parts = [G.build_torso(), G.build_skirt()]
    parts += G.build_arm("L") + G.build_arm("R")
    parts += G.build_leg("L") + G.build_leg("R")
    # her hair is long and loose: no bun and no ribbon round it
    parts += [p for p in G.build_head() if p.name not in ("Bun", "Tie")]
    body, ranges = C.build_mesh("HairGirl", parts, mats)
    arm = C.build_armature("GirlRig", G.bone_table())
    C.skin_to(body, arm)
    G.make_clips(C.Rig(arm))
    return body


# --- strands ---------------------------------------------------------------------------------------

def strand_roots():
    """Where each strand leaves the hair's root and the way it leans: a band across the back of the
    head, two layers deep, the outer strands fanning out a little. The last two are the middle of the
    lower layer, where strands that stop growing show least."""
    out = []
    per_layer = STRANDS // 2
    for layer in range(2):
        for k in range(per_layer):
            u = (k + 0.5 * layer) / (per_layer - 0.5) * 2.0 - 1.0  # -1..1 across the head
            x = 0.085 * u
            y = (0.012 if layer else -0.012) + 0.018 * u * u  # the band curves round the head
            lean = np.array([0.34 * u, 0.05 * layer, -1.0])
            out.append((abs(u) if layer else -1.0, np.array([x, y, 0.0]), lean / np.linalg.norm(lean)))
    # upper layer first, then the lower one from the outside in
    out.sort(key=lambda r: -r[0] if r[0] >= 0 else -2.0)
    return [(root, lean) for _, root, lean in out]


def squash(p):
    """A point of a strand as the file holds it: narrowed across by CROSS_SCALE."""
    return np.array([p[0] / CROSS_SCALE, p[1] / CROSS_SCALE, p[2]])


def build_strand(index, root, direction, mat):
    """One strand: an armature of its own at the identity and a tapered tube skinned to its chain."""
    n = "S%02d" % index
    step = STRAND_LENGTH / BONES
    bones = []
    prev = None
    for b in range(BONES):
        head = squash(root + direction * (step * b))
        tail = squash(root + direction * (step * (b + 1)))
        name = "%s_B%d" % (n, b)
        bones.append((name, tuple(head), tuple(tail), prev))
        prev = name
    tip = root + direction * STRAND_LENGTH
    bones.append(("%s_End" % n, tuple(squash(tip)), tuple(squash(tip + direction * step * 0.5)), prev))
    arm = C.build_armature("Strand%02d" % index, bones)
    roll_bones(arm, math.radians(-90.0))

    stations = []
    rings = BONES * RINGS_PER_BONE
    for i in range(rings + 1):
        t = i / rings
        r = ROOT_RADIUS + (TIP_RADIUS - ROOT_RADIUS) * t ** 0.8
        stations.append((t, r, r * 0.85))
    part, t_of = C.tube("Tube", root, tip, stations, "HairStrand", segments=TUBE_SIDES, up_hint=(0, 1, 0))
    part.verts = np.array([squash(v) for v in part.verts])
    joints = [("%s_B%d" % (n, b), (b + 1) / BONES, 0.5 / BONES) for b in range(BONES)]
    part.weights = C.chain_weights(np.clip(t_of, 0.0, 1.0), joints)
    mesh, _ = C.build_mesh("Strand%02dTube" % index, [part], [mat])
    C.skin_to(mesh, arm)
    return mesh


def roll_bones(arm, roll):
    """Turns every bone of an armature about its own length, so its local Z lies across the strand
    (her left and right): the game swings a strand to the side by shifting its mass along Z."""
    import bpy
    bpy.context.view_layer.objects.active = arm
    bpy.ops.object.mode_set(mode="EDIT")
    for eb in arm.data.edit_bones:
        eb.roll = roll
    bpy.ops.object.mode_set(mode="OBJECT")


def build_strands():
    C.clear_scene()
    mat = C.material("HairStrand", HAIR_COLOUR, 0.45)
    return [build_strand(i + 1, root, d, mat) for i, (root, d) in enumerate(strand_roots())]


# --- the cut-off piece -------------------------------------------------------------------------------

def build_piece():
    C.clear_scene()
    mat = C.material("HairStrand", HAIR_COLOUR, 0.45)
    step = PIECE_LENGTH / PIECE_BONES
    bones, prev = [], None
    for b in range(PIECE_BONES):
        name = "P_B%d" % b
        bones.append((name, (0, 0, -step * b), (0, 0, -step * (b + 1)), prev))
        prev = name
    arm = C.build_armature("PieceRig", bones)
    parts = []
    for k, (dx, dy) in enumerate([(0.0, 0.0), (0.025, 0.012), (-0.022, -0.01)]):
        stations = [(i / 12, 0.014 * (1 - 0.6 * i / 12), 0.012 * (1 - 0.6 * i / 12)) for i in range(13)]
        part, t_of = C.tube("Lock%d" % k, (dx, dy, 0), (dx * 1.6, dy * 1.6, -PIECE_LENGTH), stations, "HairStrand",
                            segments=TUBE_SIDES, up_hint=(0, 1, 0))
        joints = [("P_B%d" % b, (b + 1) / PIECE_BONES, 0.5 / PIECE_BONES) for b in range(PIECE_BONES)]
        part.weights = C.chain_weights(np.clip(t_of, 0.0, 1.0), joints)
        parts.append(part)
    mesh, _ = C.build_mesh("Piece", parts, [mat])
    C.skin_to(mesh, arm)
    rig = C.Rig(arm)

    def wave(p):
        ph = 2.0 * math.pi * p
        return {"P_B%d" % b: ("rot", (0.0, 28.0 * math.sin(ph - 0.9 * b), 10.0 * math.cos(ph - 0.7 * b)))
                for b in range(1, PIECE_BONES)}

    rig.clip("Wave", C.sampled_keys(24, wave), True)
    return mesh


# --- main ------------------------------------------------------------------------------------------

def triangles(objs):
    return sum(len(p.vertices) - 2 for o in objs for p in o.data.polygons)


def main():
    folder = P.output_dir()
    for name, build in (("HairGirl.glb", lambda: [build_girl()]), ("HairStrands.glb", build_strands),
                        ("HairPiece.glb", lambda: [build_piece()])):
        meshes = build()
        path = C.export_glb(os.path.join(folder, name))
        print("hair_girl: %s %d triangles (%d bytes)" % (name, triangles(meshes), os.path.getsize(path)))


if __name__ == "__main__":
    main()
