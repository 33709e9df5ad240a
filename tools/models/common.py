"""Shared helpers for the model scripts, run inside Blender (`blender -b --python MODEL.py`).

Blender space while authoring: Z up, the model faces -Y (Blender's front view sees her face), her left
is +X. The glTF exporter turns that into +Y up with the model facing +Z.

Bodies are built from smooth parametric pieces (lofts of cross-section rings, tubes along bones,
ellipsoids) rather than sculpted meshes: every ring knows where it sits along its bones, so skin weights
come out of the construction, and the triangle count stays exactly where we put it.
"""

import math
import os
import sys

import bpy
import bmesh
import numpy as np
from mathutils import Matrix, Quaternion, Vector
from mathutils.bvhtree import BVHTree

FPS = 30
MAX_INFLUENCES = 4


# --- command line -----------------------------------------------------------------------------------

def script_args():
    """Arguments after Blender's `--`."""
    return sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []


def repo_root():
    return os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def output_path(default_name):
    """`--out PATH` after `--`, else assets/Models/<default_name>."""
    args = script_args()
    if "--out" in args:
        i = args.index("--out")
        if i + 1 >= len(args):
            fail("--out needs a path")
        return os.path.abspath(args[i + 1])
    return os.path.join(repo_root(), "assets", "Models", default_name)


def fail(message):
    print("error: " + message, file=sys.stderr)
    sys.stderr.flush()
    # Blender keeps running after a Python exception in background mode; leave with a code instead.
    os._exit(1)


# --- scene and materials ----------------------------------------------------------------------------

def clear_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    for collection in (bpy.data.meshes, bpy.data.materials, bpy.data.armatures, bpy.data.actions,
                       bpy.data.objects, bpy.data.cameras, bpy.data.lights, bpy.data.images):
        for block in list(collection):
            collection.remove(block)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.render.fps_base = 1.0
    scene.unit_settings.system = "METRIC"
    scene.unit_settings.scale_length = 1.0


def hex_colour(text):
    """'#E8456B' -> linear RGBA, the space Blender's base colour (and glTF's factor) lives in."""
    text = text.lstrip("#")
    srgb = [int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4)]
    lin = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in srgb]
    return (lin[0], lin[1], lin[2], 1.0)


def material(name, colour, roughness=0.6, metallic=0.0):
    """A flat base-colour material; single-sided, since every mesh we build is closed."""
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    bsdf = mat.node_tree.nodes["Principled BSDF"]
    rgba = hex_colour(colour)
    bsdf.inputs["Base Color"].default_value = rgba
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    bsdf.inputs["Specular"].default_value = 0.3
    mat.diffuse_color = rgba  # what the Workbench preview shows
    mat.use_backface_culling = True
    return mat


# --- geometry pieces --------------------------------------------------------------------------------

def smoothstep(e0, e1, x):
    t = np.clip((np.asarray(x, dtype=float) - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


class Part:
    """A piece of the body: vertices, quad/tri faces, one material, and skin weights per vertex."""

    def __init__(self, name, verts, faces, material_name, weights=None):
        self.name = name
        self.verts = np.asarray(verts, dtype=float)
        self.faces = [tuple(int(i) for i in f) for f in faces]
        self.material_name = material_name
        self.face_materials = None  # per-face material names when a part carries more than one
        self.weights = weights or {}  # bone name -> np.array(len(verts))

    def set_weight(self, bone, value=1.0):
        self.weights = {bone: np.full(len(self.verts), float(value))}
        return self

    def flip(self):
        self.faces = [tuple(reversed(f)) for f in self.faces]
        return self


def signed_volume(verts, faces):
    v = np.asarray(verts)
    total = 0.0
    for f in faces:
        for k in range(1, len(f) - 1):
            total += np.dot(v[f[0]], np.cross(v[f[k]], v[f[k + 1]]))
    return total / 6.0


def orient_outward(part):
    """Closed pieces: flip the winding if the faces point inwards."""
    if signed_volume(part.verts, part.faces) < 0.0:
        part.flip()
    return part


def grid_faces(rows, cols, closed=True, offset=0, wrap_rows=False):
    """Quads joining `rows` rings of `cols` points each, ring after ring (and the last to the first)."""
    faces = []
    span = cols if closed else cols - 1
    for i in range(rows - 1):
        for j in range(span):
            j1 = (j + 1) % cols
            a = offset + i * cols + j
            b = offset + i * cols + j1
            c = offset + (i + 1) * cols + j1
            d = offset + (i + 1) * cols + j
            faces.append((a, b, c, d))
    if wrap_rows:
        last = offset + (rows - 1) * cols
        for j in range(span):
            j1 = (j + 1) % cols
            faces.append((last + j, last + j1, offset + j1, offset + j))
    return faces


def loft(rings, cap_start=None, cap_end=None, wrap=False):
    """Joins rings (each an (n, 3) array, points counter-clockwise seen from the far end) into a tube.

    cap_start / cap_end are pole points closing the ends with triangle fans. Returns (verts, faces,
    ring_of_vertex) where ring_of_vertex is the ring index (fractional for poles) of each vertex.
    """
    rings = [np.asarray(r, dtype=float) for r in rings]
    n = len(rings[0])
    verts = np.concatenate(rings)
    faces = grid_faces(len(rings), n, wrap_rows=wrap)
    ring_index = np.repeat(np.arange(len(rings), dtype=float), n)
    extra = []
    if cap_start is not None:
        p = len(verts) + len(extra)
        extra.append(np.asarray(cap_start, dtype=float))
        faces += [(p, (j + 1) % n, j) for j in range(n)]
        ring_index = np.append(ring_index, -0.5)
    if cap_end is not None:
        p = len(verts) + len(extra)
        extra.append(np.asarray(cap_end, dtype=float))
        base = (len(rings) - 1) * n
        faces += [(base + j, base + (j + 1) % n, p) for j in range(n)]
        ring_index = np.append(ring_index, len(rings) - 0.5)
    if extra:
        verts = np.concatenate([verts, np.array(extra)])
    return verts, faces, ring_index


def ellipsoid(name, centre, radii, material_name, segments=16, rings=10, rotation=None, shape=None):
    """A UV ellipsoid, poles on its local Z. `shape(local_points) -> local_points` may bend it first."""
    pts = []
    for i in range(1, rings):
        phi = math.pi * i / rings
        for j in range(segments):
            th = 2.0 * math.pi * j / segments
            pts.append((math.sin(phi) * math.cos(th), math.sin(phi) * math.sin(th), -math.cos(phi)))
    # Rings run from the bottom pole up, counter-clockwise seen from above: outward normals.
    pts = np.array(pts) * np.asarray(radii)
    bottom = np.array([0.0, 0.0, -radii[2]])
    top = np.array([0.0, 0.0, radii[2]])
    body = pts.reshape(rings - 1, segments, 3)
    verts, faces, _ = loft(list(body), cap_start=bottom, cap_end=top)
    if shape is not None:
        verts = shape(verts)
    if rotation is not None:
        verts = verts @ np.asarray(rotation).T
    verts = verts + np.asarray(centre)
    return Part(name, verts, faces, material_name)


def frame_along(direction, up_hint):
    """Two unit axes across `direction`, the first as near `up_hint` as it can be."""
    d = np.asarray(direction, dtype=float)
    d = d / np.linalg.norm(d)
    u = np.asarray(up_hint, dtype=float)
    u = u - d * np.dot(u, d)
    u = u / np.linalg.norm(u)
    v = np.cross(d, u)
    return d, u, v


def tube(name, start, end, stations, material_name, segments=12, up_hint=(0, -1, 0),
         round_start=True, round_end=True):
    """A straight smooth tube from `start` to `end`.

    stations: list of (t, r_u, r_v) with t in 0..1 along the axis and the two cross radii. Rounded ends
    add a few shrinking rings and a pole so elbows and shoulders turn like ball joints.
    Returns the Part and the axis parameter t of every vertex (for weighting along bones).
    """
    start = np.asarray(start, dtype=float)
    end = np.asarray(end, dtype=float)
    length = np.linalg.norm(end - start)
    d, u, v = frame_along(end - start, up_hint)
    stations = sorted(stations)
    rings, ts = [], []

    def ring(t, ru, rv):
        c = start + d * (t * length)
        th = np.linspace(0.0, 2.0 * math.pi, segments, endpoint=False)
        return c + np.outer(np.cos(th) * ru, u) + np.outer(np.sin(th) * rv, v)

    def cap_rings(t0, ru, rv, sign):
        # quarter-circle profile, radius shrinking to the pole over a length equal to the mean radius
        out = []
        depth = 0.5 * (ru + rv)
        for a in (0.45, 0.75):
            ang = a * math.pi / 2
            s = math.cos(ang)
            t = t0 + sign * math.sin(ang) * depth / length
            out.append((t, ring(t, ru * s, rv * s)))
        pole_t = t0 + sign * depth / length
        return out, pole_t

    cap_start = cap_end = None
    if round_start:
        t0, ru, rv = stations[0]
        extra, pole_t = cap_rings(t0, ru, rv, -1.0)
        for t, r in reversed(extra):
            rings.append(r)
            ts.append(t)
        cap_start = start + d * (pole_t * length)
        start_pole_t = pole_t
    for t, ru, rv in stations:
        rings.append(ring(t, ru, rv))
        ts.append(t)
    if round_end:
        t0, ru, rv = stations[-1]
        extra, pole_t = cap_rings(t0, ru, rv, 1.0)
        for t, r in extra:
            rings.append(r)
            ts.append(t)
        cap_end = start + d * (pole_t * length)
        end_pole_t = pole_t
    verts, faces, _ = loft(rings, cap_start, cap_end)
    t_of_vertex = np.repeat(np.array(ts), segments)
    if round_start:
        t_of_vertex = np.append(t_of_vertex, start_pole_t)
    if round_end:
        t_of_vertex = np.append(t_of_vertex, end_pole_t)
    # Orientation: rings go along d and around u -> v, which is counter-clockwise about d: outward.
    return Part(name, verts, faces, material_name), t_of_vertex


def chain_weights(t, joints):
    """Weights along a straight chain of bones.

    joints: [(bone, t_end, blend)], bones in order along the chain with the t where each ends and the
    half-width of the blend into the next one.
    """
    t = np.asarray(t, dtype=float)
    weights = {}
    remaining = np.ones_like(t)
    for k, (bone, t_end, blend) in enumerate(joints):
        if k == len(joints) - 1:
            weights[bone] = remaining.copy()
            break
        stay = 1.0 - smoothstep(t_end - blend, t_end + blend, t)
        w = remaining * stay
        weights[bone] = w
        remaining = remaining - w
    return weights



def catmull_rom(points, samples):
    """A smooth curve through `points`, `samples` steps between each pair (ends held straight)."""
    p = [np.asarray(q, dtype=float) for q in points]
    p = [2 * p[0] - p[1]] + p + [2 * p[-1] - p[-2]]
    out = []
    for i in range(1, len(p) - 2):
        p0, p1, p2, p3 = p[i - 1], p[i], p[i + 1], p[i + 2]
        for k in range(samples):
            s = k / samples
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * s ** 3))
    out.append(p[-2])
    return np.array(out)


def sweep(name, points, radii, material_name, segments=10, samples=4, up_hint=(0, 0, 1), bulge=None,
          round_start=True, round_end=True):
    """A smooth tube along a curve through `points`: ponytails, braids, loops of ribbon.

    radii: one (r_u, r_v) or r per point, eased along the curve; the u axis starts as near `up_hint` as
    it can and is carried along without twisting. bulge(t, theta) -> a factor on the radius (braids).
    Returns the Part and the curve parameter t (0..1 by length) of every vertex.
    """
    path = catmull_rom(points, samples)
    seg = np.linalg.norm(np.diff(path, axis=0), axis=1)
    s = np.concatenate([[0.0], np.cumsum(seg)])
    total = s[-1]
    t_path = s / total
    # the radius is given per control point: place each at its share of the curve
    t_points = np.linspace(0.0, 1.0, len(points))
    r = np.array([(q, q) if np.isscalar(q) else q for q in radii], dtype=float)
    ru = np.interp(t_path, t_points, r[:, 0])
    rv = np.interp(t_path, t_points, r[:, 1])
    tangents = np.gradient(path, axis=0)
    tangents /= np.linalg.norm(tangents, axis=1)[:, None]
    _d, u, _v = frame_along(tangents[0], up_hint)
    th = np.linspace(0.0, 2.0 * math.pi, segments, endpoint=False)
    rings, ts = [], []

    def ring(c, uu, vv, a, b, t):
        f = np.ones(segments) if bulge is None else np.array([bulge(t, x) for x in th])
        return c + np.outer(np.cos(th) * a * f, uu) + np.outer(np.sin(th) * b * f, vv)

    frames = []
    for k in range(len(path)):
        d = tangents[k]
        u = u - d * np.dot(u, d)
        u /= np.linalg.norm(u)
        v = np.cross(d, u)
        frames.append((u.copy(), v))
    if round_start:
        u0, v0 = frames[0]
        for a in (0.45, 0.75)[::-1]:
            ang = a * math.pi / 2
            c = path[0] - tangents[0] * math.sin(ang) * 0.5 * (ru[0] + rv[0])
            rings.append(ring(c, u0, v0, ru[0] * math.cos(ang), rv[0] * math.cos(ang), 0.0))
            ts.append(0.0)
    for k in range(len(path)):
        rings.append(ring(path[k], frames[k][0], frames[k][1], ru[k], rv[k], t_path[k]))
        ts.append(t_path[k])
    if round_end:
        u1, v1 = frames[-1]
        for a in (0.45, 0.75):
            ang = a * math.pi / 2
            c = path[-1] + tangents[-1] * math.sin(ang) * 0.5 * (ru[-1] + rv[-1])
            rings.append(ring(c, u1, v1, ru[-1] * math.cos(ang), rv[-1] * math.cos(ang), 1.0))
            ts.append(1.0)
    start = path[0] - tangents[0] * 0.5 * (ru[0] + rv[0]) if round_start else path[0]
    end = path[-1] + tangents[-1] * 0.5 * (ru[-1] + rv[-1]) if round_end else path[-1]
    verts, faces, _ = loft(rings, cap_start=start, cap_end=end)
    t_of_vertex = np.concatenate([np.repeat(np.array(ts), segments), [0.0, 1.0]])
    part = orient_outward(Part(name, verts, faces, material_name))
    return part, t_of_vertex


def shell(name, outer_rows, inner_rows, material_name):
    """A closed piece of cloth from an open surface: rows of outer points (each an open arc), the same
    rows of inner points, joined round their edges. Coat skirts, tails, curtains of hair.

    Returns the Part; faces are laid out as: per row gap, the outer quads, the edge quad at the arc's
    last point, the inner quads, the edge quad at its first point; then the two end strips.
    """
    rows = len(outer_rows)
    m = len(outer_rows[0])
    rings = [np.concatenate([np.asarray(o, float), np.asarray(i, float)[::-1]])
             for o, i in zip(outer_rows, inner_rows)]
    n = 2 * m
    verts = np.concatenate(rings)
    faces = grid_faces(rows, n)
    for k in (0, rows - 1):
        base = k * n
        strip = [(base + j, base + j + 1, base + n - 2 - j, base + n - 1 - j) for j in range(m - 1)]
        faces += strip if k == rows - 1 else [tuple(reversed(f)) for f in strip]
    part = Part(name, verts, faces, material_name)
    return orient_outward(part)

# --- the mesh object --------------------------------------------------------------------------------

def build_mesh(name, parts, materials):
    """Joins parts into one smooth-shaded mesh with material slots and vertex groups."""
    verts, faces, face_mats, offsets = [], [], [], []
    names = [m.name for m in materials]
    base = 0
    ranges = {}
    for part in parts:
        ranges[part.name] = (base, len(part.verts), len(faces), len(part.faces))
        verts.append(part.verts)
        faces += [tuple(i + base for i in f) for f in part.faces]
        if part.face_materials is not None:
            face_mats += [names.index(m) for m in part.face_materials]
        else:
            face_mats += [names.index(part.material_name)] * len(part.faces)
        offsets.append(base)
        base += len(part.verts)
    verts = np.concatenate(verts)

    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(verts.tolist(), [], faces)
    mesh.update(calc_edges=True)
    for m in materials:
        mesh.materials.append(m)
    mesh.polygons.foreach_set("material_index", face_mats)
    mesh.polygons.foreach_set("use_smooth", [True] * len(mesh.polygons))
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)

    groups = {}
    for part, off in zip(parts, offsets):
        if not part.weights:
            fail("part %s has no weights" % part.name)
        total = np.zeros(len(part.verts))
        for w in part.weights.values():
            total += w
        for bone, w in part.weights.items():
            g = groups.get(bone) or obj.vertex_groups.new(name=bone)
            groups[bone] = g
            for i in np.nonzero(w > 1e-4)[0]:
                g.add([int(i + off)], float(w[i] / total[i]), "REPLACE")
    limit_influences(obj)
    return obj, ranges


def limit_influences(obj, limit=MAX_INFLUENCES):
    """At most `limit` weights per vertex, renormalised, so phones can skin in the vertex shader."""
    for v in obj.data.vertices:
        gs = sorted(v.groups, key=lambda g: -g.weight)
        keep = gs[:limit]
        for g in gs[limit:]:
            obj.vertex_groups[g.group].remove([v.index])
        s = sum(g.weight for g in keep)
        for g in keep:
            obj.vertex_groups[g.group].add([v.index], g.weight / s, "REPLACE")


# --- armature ---------------------------------------------------------------------------------------

def build_armature(name, bones):
    """bones: [(name, head, tail, parent or None)] in parent-first order. Roll 0 everywhere."""
    data = bpy.data.armatures.new(name)
    obj = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode="EDIT")
    for bone_name, head, tail, parent in bones:
        eb = data.edit_bones.new(bone_name)
        eb.head = head
        eb.tail = tail
        eb.roll = 0.0
        if parent:
            eb.parent = data.edit_bones[parent]
            eb.use_connect = False
    bpy.ops.object.mode_set(mode="OBJECT")
    return obj


def skin_to(mesh_obj, arm_obj):
    mesh_obj.parent = arm_obj
    mod = mesh_obj.modifiers.new("Armature", "ARMATURE")
    mod.object = arm_obj
    mod.use_vertex_groups = True


# --- poses and clips --------------------------------------------------------------------------------
#
# A pose names, per bone, one of:
#   ("rot", (x, y, z))       turn relative to the parent, XYZ Euler degrees about the model's own axes at
#                            rest (Blender's X = her left, Y = her back, Z = up);
#   ("laim", dir[, twist])   point along dir as if the parent stood at rest, then ride on the parent;
#   ("aim", dir[, twist])    point along dir in the model's axes whatever the parents do;
#   ("ik", target, pole)     on the first bone of a two-bone limb: bend so the end of the second bone
#                            reaches target (model axes), the joint bending towards pole;
#   ("hinge", deg, toward)   bend from the parent's line by deg towards `toward` (a direction in the
#                            parent's rest frame, carried by the parent): elbows and knees;
#   ("drop", (dx, dy), z)    point out along (dx, dy) and down (or up) so the tail ends at height z:
#                            cloth settling on a floor or a lap.
#   ("point", dir, a, b)     point along dir in the model's axes, turned about it so that the rest-pose
#                            direction a ends as near b as it can: hands that hold things.
# Bones not named ride on their parents. "offset" moves the root (by custom only up and down).
# Directions are plain triples; unnamed twists are the shortest turn from the parent's frame.

def euler(x=0.0, y=0.0, z=0.0):
    from mathutils import Euler
    return Euler((math.radians(x), math.radians(y), math.radians(z)), "XYZ").to_quaternion()


def mirror_rot(r):
    """The same turn for the other side (mirrored across the X = 0 plane)."""
    x, y, z = r
    return (x, -y, -z)


def mirror_dir(d):
    return (-d[0], d[1], d[2])


def mirror_entry(entry):
    kind = entry[0]
    if kind == "rot":
        return ("rot", mirror_rot(entry[1]))
    if kind in ("aim", "laim"):
        return (kind, mirror_dir(entry[1])) + tuple(-t for t in entry[2:])
    if kind == "ik":
        return ("ik", mirror_dir(entry[1]), mirror_dir(entry[2]))
    if kind == "hinge":
        return ("hinge", entry[1], mirror_dir(entry[2]))
    if kind == "drop":
        return ("drop", (-entry[1][0], entry[1][1]), entry[2])
    if kind == "point":
        return ("point", mirror_dir(entry[1]), mirror_dir(entry[2]), mirror_dir(entry[3]))
    fail("cannot mirror pose entry %r" % (kind,))


def with_mirror(pose):
    """Fills every .R bone the pose leaves out from its .L twin."""
    out = dict(pose)
    for name, entry in pose.items():
        if name.endswith(".L"):
            twin = name[:-2] + ".R"
            if twin not in out:
                out[twin] = mirror_entry(entry)
    return out


class Rig:
    def __init__(self, arm_obj):
        self.obj = arm_obj
        bones = arm_obj.data.bones
        self.order = [b.name for b in bones]  # Blender keeps parents before children
        self.rest = {b.name: b.matrix_local.to_3x3().to_quaternion() for b in bones}
        self.dir = {b.name: (b.tail_local - b.head_local).normalized() for b in bones}
        self.length = {b.name: (b.tail_local - b.head_local).length for b in bones}
        self.head = {b.name: b.head_local.copy() for b in bones}
        self.tail = {b.name: b.tail_local.copy() for b in bones}
        self.parent = {b.name: (b.parent.name if b.parent else None) for b in bones}
        self.children = {b.name: [c.name for c in b.children] for b in bones}
        self.root = [n for n in self.order if self.parent[n] is None][0]

    def solve(self, pose):
        """Each bone's turn from rest and the position of its head, in model axes."""
        if "blend" in pose:
            fail("solve() takes plain poses, not blends")
        for name in pose:
            if name != "offset" and name not in self.dir:
                fail("pose names unknown bone %s" % name)
        turns, heads = {}, {}
        forced = {}
        for name in self.order:
            parent = self.parent[name]
            parent_turn = turns[parent] if parent else Quaternion()
            if parent:
                heads[name] = heads[parent] + parent_turn @ (self.head[name] - self.head[parent])
            else:
                heads[name] = self.head[name] + Vector(pose.get("offset", (0.0, 0.0, 0.0)))
            entry = forced.pop(name, None) or pose.get(name)
            carried = parent_turn @ self.dir[name]
            if entry is None:
                turns[name] = parent_turn.copy()
            elif entry[0] == "rot":
                turns[name] = parent_turn @ euler(*entry[1])
            elif entry[0] in ("aim", "laim"):
                target = Vector(entry[1]).normalized()
                if entry[0] == "laim":
                    target = parent_turn @ target
                q = carried.rotation_difference(target) @ parent_turn
                if len(entry) > 2 and entry[2]:
                    q = Quaternion(target, math.radians(entry[2])) @ q
                turns[name] = q
            elif entry[0] == "point":
                # the whole frame: along dir, with the rest-pose vector ref_rest turned towards ref_target
                target = Vector(entry[1]).normalized()
                q = self.dir[name].rotation_difference(target)
                have = q @ Vector(entry[2])
                want = Vector(entry[3])
                have -= target * have.dot(target)
                want -= target * want.dot(target)
                if have.length > 1e-6 and want.length > 1e-6:
                    ang = have.normalized().angle(want.normalized())
                    if have.cross(want).dot(target) < 0.0:
                        ang = -ang
                    q = Quaternion(target, ang) @ q
                turns[name] = q
            elif entry[0] == "hinge":
                toward = parent_turn @ Vector(entry[2])
                axis = carried.cross(toward)
                if axis.length < 1e-6:
                    fail("hinge on %s bends towards its own line" % name)
                turns[name] = Quaternion(axis.normalized(), math.radians(entry[1])) @ parent_turn
            elif entry[0] == "drop":
                length = self.length[name]
                dz = max(-length * 0.999, min(length * 0.999, entry[2] - heads[name].z))
                flat = Vector((entry[1][0], entry[1][1], 0.0)).normalized() * math.sqrt(length ** 2 - dz ** 2)
                target = Vector((flat.x, flat.y, dz)).normalized()
                turns[name] = carried.rotation_difference(target) @ parent_turn
            elif entry[0] == "ik":
                kids = self.children[name]
                if len(kids) < 1:
                    fail("ik on %s needs a child bone" % name)
                lower = [k for k in kids if self.head[k] == self.tail[name]] or kids
                lower = lower[0]
                a, b = self.length[name], self.length[lower]
                s = heads[name]
                t = Vector(entry[1])
                d = min(max((t - s).length, 1e-4), (a + b) * 0.9995)
                e1 = (t - s).normalized()
                pole = Vector(entry[2])
                perp = pole - e1 * pole.dot(e1)
                if perp.length < 1e-6:
                    fail("ik pole for %s lies along the limb" % name)
                perp.normalize()
                cos_a = max(-1.0, min(1.0, (a * a + d * d - b * b) / (2 * a * d)))
                upper_dir = e1 * cos_a + perp * math.sqrt(1.0 - cos_a * cos_a)
                elbow = s + upper_dir * a
                turns[name] = carried.rotation_difference(upper_dir) @ parent_turn
                forced[lower] = ("aim", tuple((s + e1 * d - elbow).normalized()))
            else:
                fail("unknown pose entry %r for %s" % (entry[0], name))
        return turns, heads

    def basis(self, pose):
        """Local (pose-bone) rotations and the root's local location for a pose.

        {"blend": (a, b, w)} is the pose part way (w in 0..1) from pose a to pose b.
        """
        if "blend" in pose:
            a, b, w = pose["blend"]
            ra, la = self.basis(a)
            rb, lb = self.basis(b)
            # the short way round: a turn and its negative are the same turn, slerp does not know
            return {n: ra[n].slerp(rb[n] if ra[n].dot(rb[n]) >= 0.0 else -rb[n], w) for n in ra}, la.lerp(lb, w)
        turns, _ = self.solve(pose)
        out = {}
        for name in self.order:
            parent_turn = turns[self.parent[name]] if self.parent[name] else Quaternion()
            rel = parent_turn.inverted() @ turns[name]
            rest = self.rest[name]
            out[name] = rest.inverted() @ rel @ rest
        offset = Vector(pose.get("offset", (0.0, 0.0, 0.0)))
        loc = self.rest[self.root].inverted() @ offset
        return out, loc

    def apply(self, pose):
        rots, loc = self.basis(pose)
        for name, q in rots.items():
            pb = self.obj.pose.bones[name]
            pb.rotation_mode = "QUATERNION"
            pb.rotation_quaternion = q
            pb.location = (0, 0, 0)
        self.obj.pose.bones[self.root].location = loc

    def clip(self, name, keys, loop, interpolation="LINEAR"):
        """keys: [(frame, pose)]. Makes an action, keys every bone, and lays it on its own NLA track."""
        obj = self.obj
        obj.animation_data_create()
        action = bpy.data.actions.new(name)
        action.use_fake_user = True
        obj.animation_data.action = action
        previous = {}
        for frame, pose in keys:
            rots, loc = self.basis(pose)
            for bone, q in rots.items():
                # keep neighbouring keys on the same side of the quaternion double cover
                if bone in previous and previous[bone].dot(q) < 0.0:
                    q = -q
                previous[bone] = q
                pb = obj.pose.bones[bone]
                pb.rotation_mode = "QUATERNION"
                pb.rotation_quaternion = q
                pb.keyframe_insert("rotation_quaternion", frame=frame, group=bone)
            root = obj.pose.bones[self.root]
            root.location = loc
            root.keyframe_insert("location", frame=frame, group=self.root)
        for fc in action.fcurves:
            for kp in fc.keyframe_points:
                kp.interpolation = interpolation
        first, last = keys[0][0], keys[-1][0]
        action.use_frame_range = True
        action.frame_start = first
        action.frame_end = last
        action.use_cyclic = loop
        obj.animation_data.action = None
        track = obj.animation_data.nla_tracks.new()
        track.name = name
        strip = track.strips.new(name, int(first), action)
        strip.name = name
        track.mute = True  # each clip plays alone; the exporter still writes every track
        return action


def sampled_keys(frames, pose_at):
    """Keys at every frame 0..frames for a loop; the last equals the first so the loop closes exactly."""
    keys = [(f, pose_at((f % frames) / frames)) for f in range(frames + 1)]
    return keys


# --- export -----------------------------------------------------------------------------------------

def export_glb(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    for obj in bpy.context.scene.objects:
        if obj.type not in ("MESH", "ARMATURE"):
            fail("object %s of type %s would go into the file" % (obj.name, obj.type))
        if obj.matrix_world != Matrix.Identity(4):
            fail("object %s has a transform; apply it before export" % obj.name)
    bpy.context.scene.frame_set(0)
    bpy.ops.export_scene.gltf(
        filepath=path,
        export_format="GLB",
        export_yup=True,
        export_apply=False,          # the armature modifier must stay; nothing else is on the mesh
        export_texcoords=False,      # flat colours: no UVs to carry
        export_normals=True,
        export_tangents=False,
        export_colors=False,
        export_materials="EXPORT",
        export_image_format="NONE",
        export_cameras=False,
        export_lights=False,
        export_extras=False,
        export_skins=True,
        export_all_influences=False,  # at most four weights per vertex
        export_def_bones=False,       # every bone is a joint: the game hangs things on some
        export_morph=False,
        export_animations=True,
        export_frame_range=False,
        export_force_sampling=True,
        export_nla_strips=True,       # one glTF animation per track, named after it
        export_anim_single_armature=True,
        export_reset_pose_bones=True,
        export_current_frame=False,
        export_optimize_animation_size=True,  # drops repeated keys: constant channels shrink to one
    )
    return path


# --- checks on the posed model ---------------------------------------------------------------------

def evaluated_vertices(obj):
    deps = bpy.context.evaluated_depsgraph_get()
    ev = obj.evaluated_get(deps)
    mesh = ev.to_mesh()
    co = np.empty(len(mesh.vertices) * 3)
    mesh.vertices.foreach_get("co", co)
    ev.to_mesh_clear()
    return co.reshape(-1, 3)


def crossings(co, faces, edges):
    """Edges (pairs of vertex indices) that pass through the surface made of `faces`."""
    if not faces or not edges:
        return []
    tree = BVHTree.FromPolygons([tuple(map(float, p)) for p in co], faces, all_triangles=False)
    hits = []
    for a, b in edges:
        pa, pb = Vector(co[a]), Vector(co[b])
        d = pb - pa
        length = d.length
        if length < 1e-9:
            continue
        loc, _n, _i, dist = tree.ray_cast(pa, d / length, length)
        if loc is not None:
            hits.append((a, b))
    return hits


def vertices_of(ranges, names):
    """Indices of the vertices of the named parts (ranges from build_mesh)."""
    idx = []
    for n in names:
        v0, vn, _, _ = ranges[n]
        idx.extend(range(v0, v0 + vn))
    return set(idx)


def faces_of(body, ranges, names):
    polys = body.data.polygons
    out = []
    for n in names:
        _, _, f0, fn = ranges[n]
        out += [tuple(polys[i].vertices) for i in range(f0, f0 + fn)]
    return out


def edges_within(body, verts):
    return [tuple(e.vertices) for e in body.data.edges if e.vertices[0] in verts and e.vertices[1] in verts]


def mostly(body, bones):
    """Vertices whose heaviest weight is on one of `bones`."""
    names = {g.index: g.name for g in body.vertex_groups}
    out = set()
    for v in body.data.vertices:
        if v.groups:
            top = max(v.groups, key=lambda g: g.weight)
            if names[top.group] in bones:
                out.add(v.index)
    return out


def run_checks(body, arm, clips, tests, floor=-0.012):
    """Poses every frame of every clip and runs `tests`: [(what, faces, edges)], each a surface and the
    edges that must not pass through it. Returns a list of problems, naming the clips and frames."""
    problems = []
    scene = bpy.context.scene
    for name, frames, _loop in clips:
        arm.animation_data.action = bpy.data.actions[name]
        lowest = 1e9
        bad = {what: [] for what, _f, _e in tests}
        for f in range(frames + 1):
            scene.frame_set(f)
            co = evaluated_vertices(body)
            lowest = min(lowest, float(co[:, 2].min()))
            for what, faces, edges in tests:
                if crossings(co, faces, edges) and f not in bad[what]:
                    bad[what].append(f)
        for what, fr in bad.items():
            if fr:
                problems.append("%s: %s (frames %s)" % (name, what, ",".join(map(str, fr))))
        if lowest < floor:
            problems.append("%s: goes %.3f below the floor" % (name, -lowest))
        print("check: %-13s lowest point %.3f" % (name, lowest))
    arm.animation_data.action = None
    scene.frame_set(0)
    return problems
