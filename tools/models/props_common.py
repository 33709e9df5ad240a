"""Shared helpers for the prop scripts (rigid, unskinned models), run inside Blender.

Authoring space is Blender's: Z up, the model's front towards -Y (glTF +Z after export), its left on +X.
The runner comes from +Y (glTF -Z) and runs towards -Y, so the side of an obstacle she sees is its +Y side.

Shapes are built as plain arrays (`Mesh`: vertices, faces and a material name per face) from a few
pieces — lathes, rounded boxes, extruded outlines, swept tubes — and joined into one Blender object per
node the game needs. Every piece is a closed shell wound outwards; `check_closed` refuses anything with a
hole or an inside-out face, so all materials stay single-sided.

A node keeps its origin at its pivot (a hinge, a spin axis, a seat's centre): its only transform is a
translation, with no rotation and a scale of one, so what the game turns or moves is the node itself.
"""

import json
import math
import os
import struct
import sys

import bpy
import bmesh
import numpy as np
from mathutils import Matrix, Quaternion, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

FPS = C.FPS


# --- materials --------------------------------------------------------------------------------------

_materials = {}


def define(name, colour, roughness=0.55, metallic=0.0, alpha=1.0):
    """A flat base-colour material by name; colours are given as they should be seen (sRGB hex)."""
    mat = C.material(name, colour, roughness=roughness, metallic=metallic)
    if alpha < 1.0:
        bsdf = mat.node_tree.nodes["Principled BSDF"]
        bsdf.inputs["Alpha"].default_value = alpha
        mat.blend_method = "BLEND"
        mat.shadow_method = "NONE"
        rgba = list(mat.diffuse_color)
        mat.diffuse_color = (rgba[0], rgba[1], rgba[2], alpha)
    _materials[name] = mat
    return mat


def define_glow(name, colour, alpha=1.0):
    """A material that ignores the lights (glTF's unlit extension): lamps, glass that shines, beams.

    The node layout is the one the exporter recognises: a colour straight into the surface, mixed
    with a transparent shader by the alpha."""
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nodes, links = mat.node_tree.nodes, mat.node_tree.links
    nodes.clear()
    out = nodes.new("ShaderNodeOutputMaterial")
    rgb = nodes.new("ShaderNodeRGB")
    rgba = C.hex_colour(colour)
    rgb.outputs[0].default_value = rgba
    mix = nodes.new("ShaderNodeMixShader")
    clear = nodes.new("ShaderNodeBsdfTransparent")
    mix.inputs[0].default_value = alpha
    links.new(clear.outputs[0], mix.inputs[1])
    links.new(rgb.outputs[0], mix.inputs[2])
    links.new(mix.outputs[0], out.inputs[0])
    mat.diffuse_color = (rgba[0], rgba[1], rgba[2], alpha)
    mat.use_backface_culling = True
    if alpha < 1.0:
        mat.blend_method = "BLEND"
        mat.shadow_method = "NONE"
    _materials[name] = mat
    return mat


def reset():
    C.clear_scene()
    _materials.clear()


# --- meshes as arrays -------------------------------------------------------------------------------

def _rotation(axis, deg):
    return np.array(Matrix.Rotation(math.radians(deg), 3, axis))


class Mesh:
    """Vertices, faces (tuples of indices, any length) and the material name of every face."""

    def __init__(self, verts=None, faces=None, mat=None, mats=None):
        self.verts = np.zeros((0, 3)) if verts is None else np.asarray(verts, dtype=float).reshape(-1, 3)
        self.faces = [tuple(int(i) for i in f) for f in (faces or [])]
        if mats is not None:
            self.mats = list(mats)
        else:
            self.mats = [mat] * len(self.faces)

    def copy(self):
        return Mesh(self.verts.copy(), list(self.faces), mats=list(self.mats))

    def add(self, *others):
        for o in others:
            base = len(self.verts)
            self.verts = np.concatenate([self.verts, o.verts])
            self.faces += [tuple(i + base for i in f) for f in o.faces]
            self.mats += o.mats
        return self

    def move(self, x=0.0, y=0.0, z=0.0):
        self.verts = self.verts + np.array([x, y, z], dtype=float)
        return self

    def transform(self, m3):
        m3 = np.asarray(m3, dtype=float)
        self.verts = self.verts @ m3.T
        if np.linalg.det(m3) < 0.0:
            self.faces = [tuple(reversed(f)) for f in self.faces]
        return self

    def rotate(self, axis, deg, about=(0.0, 0.0, 0.0)):
        about = np.asarray(about, dtype=float)
        self.verts = self.verts - about
        self.transform(_rotation(axis, deg))
        self.verts = self.verts + about
        return self

    def scale(self, sx, sy=None, sz=None):
        sy = sx if sy is None else sy
        sz = sx if sz is None else sz
        return self.transform(np.diag([sx, sy, sz]))

    def mirrored_x(self):
        return self.copy().scale(-1.0, 1.0, 1.0)

    def paint(self, mat):
        self.mats = [mat] * len(self.faces)
        return self

    def bounds(self):
        return self.verts.min(axis=0), self.verts.max(axis=0)

    def triangles(self):
        return sum(len(f) - 2 for f in self.faces)


def join(*meshes):
    out = Mesh()
    for m in meshes:
        out.add(m)
    return out


def _signed_volume(verts, faces):
    total = 0.0
    for f in faces:
        a = verts[f[0]]
        for k in range(1, len(f) - 1):
            total += np.dot(a, np.cross(verts[f[k]], verts[f[k + 1]]))
    return total / 6.0


def outward(mesh):
    """Flips a single closed shell whose faces point inwards."""
    if _signed_volume(mesh.verts, mesh.faces) < 0.0:
        mesh.faces = [tuple(reversed(f)) for f in mesh.faces]
    return mesh


def weld(mesh, tolerance=1e-6):
    """Merges coincident vertices (seams of pieces built from separate rows)."""
    keys = np.round(mesh.verts / tolerance).astype(np.int64)
    _, first, inverse = np.unique(keys, axis=0, return_index=True, return_inverse=True)
    inverse = inverse.reshape(-1)
    order = np.argsort(first)
    remap = np.empty(len(order), dtype=np.int64)
    remap[order] = np.arange(len(order))
    verts = mesh.verts[np.sort(first)]
    faces, mats = [], []
    for f, m in zip(mesh.faces, mesh.mats):
        g = [int(remap[inverse[i]]) for i in f]
        h = [g[i] for i in range(len(g)) if g[i] != g[i - 1]]
        if len(h) >= 3:
            faces.append(tuple(h))
            mats.append(m)
    return Mesh(verts, faces, mats=mats)


def check_closed(mesh, what):
    """Every edge in exactly two faces, walked once each way; every shell encloses positive volume."""
    directed = {}
    for fi, f in enumerate(mesh.faces):
        if len(set(f)) != len(f):
            C.fail("%s: face %d repeats a vertex" % (what, fi))
        for k in range(len(f)):
            e = (f[k], f[(k + 1) % len(f)])
            if e in directed:
                C.fail("%s: edge %s is walked twice the same way (a flipped face or a fold)" % (what, e))
            directed[e] = fi
    for (a, b) in directed:
        if (b, a) not in directed:
            C.fail("%s: edge (%d, %d) borders one face only (a hole) near %s" % (
                what, a, b, np.round(mesh.verts[a], 3).tolist()))
    # shells: faces joined through shared edges
    parent = list(range(len(mesh.faces)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for (a, b), fi in directed.items():
        fj = directed[(b, a)]
        ri, rj = find(fi), find(fj)
        if ri != rj:
            parent[ri] = rj
    shells = {}
    for fi in range(len(mesh.faces)):
        shells.setdefault(find(fi), []).append(mesh.faces[fi])
    for faces in shells.values():
        vol = _signed_volume(mesh.verts, faces)
        if vol <= 0.0:
            C.fail("%s: a shell of %d faces is inside out (volume %.6f)" % (what, len(faces), vol))
    return len(shells)


# --- pieces -----------------------------------------------------------------------------------------

def lathe(profile, mat, segments=24, phase=0.0, closed=False):
    """Turns a profile of (radius, z) points about the Z axis.

    Open profiles get poles on the axis at both ends (added when the profile does not end there);
    a closed profile (a loop) makes a ring. `phase` turns the seam, in degrees.
    """
    pts = [(float(r), float(z)) for r, z in profile]
    if not closed:
        if pts[0][0] > 1e-9:
            pts.insert(0, (0.0, pts[0][1]))
        if pts[-1][0] > 1e-9:
            pts.append((0.0, pts[-1][1]))
    th = np.linspace(0.0, 2.0 * math.pi, segments, endpoint=False) + math.radians(phase)
    verts, rows = [], []
    for r, z in pts:
        if r <= 1e-9:
            rows.append([len(verts)])
            verts.append((0.0, 0.0, z))
        else:
            start = len(verts)
            verts += [(r * math.cos(t), r * math.sin(t), z) for t in th]
            rows.append(list(range(start, start + segments)))
    faces = []
    pairs = list(zip(rows[:-1], rows[1:]))
    if closed:
        pairs.append((rows[-1], rows[0]))
    for a, b in pairs:
        for j in range(segments):
            j1 = (j + 1) % segments
            if len(a) == 1 and len(b) == 1:
                continue
            if len(a) == 1:
                faces.append((a[0], b[j1], b[j]))
            elif len(b) == 1:
                faces.append((a[j], a[j1], b[0]))
            else:
                faces.append((a[j], a[j1], b[j1], b[j]))
    return outward(Mesh(verts, faces, mat))


def rounded_profile(points, radius, steps=3):
    """A polyline of (r, z) with its inner corners rounded by circular arcs of `radius`."""
    pts = [np.array(p, dtype=float) for p in points]
    out = [tuple(pts[0])]
    for i in range(1, len(pts) - 1):
        p0, p1, p2 = pts[i - 1], pts[i], pts[i + 1]
        d0 = p0 - p1
        d1 = p2 - p1
        l0, l1 = np.linalg.norm(d0), np.linalg.norm(d1)
        d0, d1 = d0 / l0, d1 / l1
        cos_a = np.clip(np.dot(d0, d1), -1.0, 1.0)
        half = math.acos(cos_a) / 2.0
        if half < 1e-3 or abs(half - math.pi / 2) < 1e-3:
            out.append(tuple(p1))
            continue
        r = radius if not callable(radius) else radius(i)
        cut = min(r / math.tan(half), 0.49 * l0, 0.49 * l1)
        a = p1 + d0 * cut
        b = p1 + d1 * cut
        bis = d0 + d1
        bis /= np.linalg.norm(bis)
        centre = p1 + bis * (cut / math.cos(half))
        va, vb = a - centre, b - centre
        ang = math.atan2(va[0] * vb[1] - va[1] * vb[0], np.dot(va, vb))
        for k in range(steps + 1):
            t = k / steps
            c, s = math.cos(ang * t), math.sin(ang * t)
            v = np.array([va[0] * c - va[1] * s, va[0] * s + va[1] * c])
            out.append(tuple(centre + v))
    out.append(tuple(pts[-1]))
    return out


def cylinder(radius, height, mat, segments=24, bevel=0.0, z=0.0):
    """Upright cylinder from z to z + height, its rims rounded by `bevel`."""
    if bevel > 0.0:
        prof = rounded_profile([(0, 0), (radius, 0), (radius, height), (0, height)], bevel, steps=2)
    else:
        prof = [(0, 0), (radius, 0), (radius, height), (0, height)]
    return lathe(prof, mat, segments).move(z=z)


def sphere(radius, mat, segments=16, rings=10, centre=(0.0, 0.0, 0.0), squash=(1.0, 1.0, 1.0)):
    prof = [(radius * math.sin(math.pi * i / rings), -radius * math.cos(math.pi * i / rings))
            for i in range(rings + 1)]
    m = lathe(prof, mat, segments)
    m.scale(*squash)
    return m.move(*centre)


def _bm_to_mesh(bm, mat):
    bm.verts.index_update()
    verts = [tuple(v.co) for v in bm.verts]
    faces = [tuple(v.index for v in f.verts) for f in bm.faces]
    return Mesh(verts, faces, mat)


def box(size, mat, bevel=0.0, segments=2, centre=(0.0, 0.0, 0.0)):
    """A box of `size` (x, y, z) about `centre`, every edge rounded by `bevel`."""
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector(size), verts=bm.verts)
    if bevel > 0.0:
        bmesh.ops.bevel(bm, geom=list(bm.verts) + list(bm.edges), offset=bevel, offset_type="OFFSET",
                        segments=segments, profile=0.5, affect="EDGES", clamp_overlap=True)
    m = _bm_to_mesh(bm, mat)
    bm.free()
    return outward(m).move(*centre)


def plate(outline, depth, mat, bevel=0.0, segments=2, sharp=30.0):
    """An outline in the XY plane (any winding, may be concave) extruded from z = 0 to z = depth.

    With a bevel, the edges whose faces meet at more than `sharp` degrees are rounded.
    """
    bm = bmesh.new()
    vs = [bm.verts.new((float(x), float(y), 0.0)) for x, y in outline]
    face = bm.faces.new(vs)
    res = bmesh.ops.extrude_face_region(bm, geom=[face])
    moved = [e for e in res["geom"] if isinstance(e, bmesh.types.BMVert)]
    bmesh.ops.translate(bm, vec=Vector((0.0, 0.0, depth)), verts=moved)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    if bevel > 0.0:
        edges = [e for e in bm.edges if len(e.link_faces) == 2
                 and math.degrees(e.calc_face_angle(0.0)) > sharp]
        bmesh.ops.bevel(bm, geom=edges, offset=bevel, offset_type="OFFSET", segments=segments,
                        profile=0.5, affect="EDGES", clamp_overlap=True)
    m = _bm_to_mesh(bm, mat)
    bm.free()
    return outward(m)


def _frames(points, closed, up_hint=None):
    """Rotation-minimising frames along a polyline: tangents and one normal per point."""
    p = np.asarray(points, dtype=float)
    n = len(p)
    tang = np.zeros_like(p)
    for i in range(n):
        if closed:
            d = p[(i + 1) % n] - p[i - 1]
        else:
            d = p[min(i + 1, n - 1)] - p[max(i - 1, 0)]
        tang[i] = d / np.linalg.norm(d)
    hint = np.array(up_hint if up_hint is not None else (0.0, 0.0, 1.0), dtype=float)
    if abs(np.dot(hint, tang[0])) > 0.95:
        hint = np.array([1.0, 0.0, 0.0]) if abs(tang[0][0]) < 0.9 else np.array([0.0, 1.0, 0.0])
    normals = np.zeros_like(p)
    nrm = hint - tang[0] * np.dot(hint, tang[0])
    normals[0] = nrm / np.linalg.norm(nrm)
    for i in range(1, n):
        v = normals[i - 1] - tang[i] * np.dot(normals[i - 1], tang[i])
        if np.linalg.norm(v) < 1e-9:
            v = normals[i - 1]
        normals[i] = v / np.linalg.norm(v)
    return tang, normals


def sweep(points, radius, mat, sides=8, closed=False, caps=True, section=None, up_hint=None, twist=0.0):
    """A tube along a polyline. `radius` is a number, one number per point, or one pair (ru, rv) per
    point that stretches the section; `section` optionally gives the cross-section as (u, v) unit points
    counter-clockwise (default: a circle). u runs along the frame's normal (towards `up_hint`)."""
    p = np.asarray(points, dtype=float)
    n = len(p)
    tang, normals = _frames(p, closed, up_hint)
    if section is None:
        th = np.linspace(0.0, 2.0 * math.pi, sides, endpoint=False)
        section = np.stack([np.cos(th), np.sin(th)], axis=1)
    section = np.asarray(section, dtype=float)
    k = len(section)
    rad = np.asarray(radius, dtype=float)
    if rad.ndim == 0:
        rad = np.full(n, float(rad))
    if len(rad) != n:
        C.fail("sweep: %d radii for %d points" % (len(rad), n))
    verts = []
    for i in range(n):
        u = normals[i]
        v = np.cross(tang[i], u)
        if twist:
            a = math.radians(twist) * i / max(n - 1, 1)
            u, v = u * math.cos(a) + v * math.sin(a), v * math.cos(a) - u * math.sin(a)
        ru, rv = (rad[i], rad[i]) if np.ndim(rad[i]) == 0 else (rad[i][0], rad[i][1])
        for s in section:
            verts.append(p[i] + u * (s[0] * ru) + v * (s[1] * rv))
    faces = []
    rows = n if closed else n - 1
    for i in range(rows):
        i1 = (i + 1) % n
        for j in range(k):
            j1 = (j + 1) % k
            faces.append((i * k + j, i * k + j1, i1 * k + j1, i1 * k + j))
    if not closed and caps:
        faces.append(tuple(range(k - 1, -1, -1)))
        faces.append(tuple((n - 1) * k + j for j in range(k)))
    m = Mesh(verts, faces, mat)
    return outward(m)


def torus(major, minor, mat, segments=24, sides=8, centre=(0.0, 0.0, 0.0)):
    th = np.linspace(0.0, 2.0 * math.pi, segments, endpoint=False)
    path = np.stack([major * np.cos(th), major * np.sin(th), np.zeros_like(th)], axis=1)
    return sweep(path, minor, mat, sides=sides, closed=True).move(*centre)


def arc_points(centre, radius, a0, a1, steps, plane="xz"):
    """Points on a circular arc from angle a0 to a1 (degrees) in a plane through `centre`."""
    out = []
    for k in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * k / steps)
        c, s = math.cos(a) * radius, math.sin(a) * radius
        if plane == "xz":
            out.append((centre[0] + c, centre[1], centre[2] + s))
        elif plane == "xy":
            out.append((centre[0] + c, centre[1] + s, centre[2]))
        else:  # yz
            out.append((centre[0], centre[1] + c, centre[2] + s))
    return out


def prism(outline, stations, mat, cap_mats=None, band_mats=None):
    """An outline in the XY plane (a simple polygon, may be concave) extruded along Z through
    `stations` (increasing z values); band_mats names the material between each pair of stations,
    cap_mats the bottom and top caps."""
    pts = np.asarray(outline, dtype=float)
    k = len(pts)
    verts = []
    for z in stations:
        verts += [(p[0], p[1], z) for p in pts]
    faces, mats = [], []
    for s in range(len(stations) - 1):
        for j in range(k):
            j1 = (j + 1) % k
            faces.append((s * k + j, s * k + j1, (s + 1) * k + j1, (s + 1) * k + j))
            mats.append(band_mats[s] if band_mats else mat)
    caps = cap_mats or (mat, mat)
    faces.append(tuple(range(k - 1, -1, -1)))
    mats.append(caps[0])
    top = (len(stations) - 1) * k
    faces.append(tuple(top + j for j in range(k)))
    mats.append(caps[1])
    return outward(Mesh(verts, faces, mats=mats))


def sheet(grid, thickness, mat):
    """A thin closed solid around a mid-surface given as an (nu, nv, 3) grid of points."""
    g = np.asarray(grid, dtype=float)
    nu, nv = g.shape[0], g.shape[1]
    du = np.gradient(g, axis=0)
    dv = np.gradient(g, axis=1)
    n = np.cross(du, dv)
    n /= np.linalg.norm(n, axis=2, keepdims=True)
    t = np.broadcast_to(np.asarray(thickness, dtype=float), (nu, nv))[..., None]
    top = (g + n * t / 2.0).reshape(-1, 3)
    bottom = (g - n * t / 2.0).reshape(-1, 3)
    count = nu * nv
    faces = []
    for i in range(nu - 1):
        for j in range(nv - 1):
            a, b, c, d = i * nv + j, (i + 1) * nv + j, (i + 1) * nv + j + 1, i * nv + j + 1
            faces.append((a, b, c, d))
    directed = set()
    for f in faces:
        for k in range(4):
            directed.add((f[k], f[(k + 1) % 4]))
    rims = [(b, a, a + count, b + count) for (a, b) in directed if (b, a) not in directed]
    faces = faces + [tuple(x + count for x in reversed(f)) for f in faces] + rims
    return outward(Mesh(np.concatenate([top, bottom]), faces, mat))


def spline(points, samples, closed=False):
    """A Catmull-Rom curve through `points`, `samples` points in all (ends included)."""
    p = np.asarray(points, dtype=float)
    n = len(p)
    segs = n if closed else n - 1
    out = []
    for k in range(samples if closed else samples):
        u = k / (samples if closed else samples - 1) * segs
        i = min(int(u), segs - 1)
        t = u - i
        idx = [(i - 1) % n, i, (i + 1) % n, (i + 2) % n] if closed else \
            [max(i - 1, 0), i, min(i + 1, n - 1), min(i + 2, n - 1)]
        p0, p1, p2, p3 = p[idx]
        t2, t3 = t * t, t * t * t
        out.append(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2
                          + (-p0 + 3 * p1 - 3 * p2 + p3) * t3))
    return np.array(out)


def paint(mesh, choose):
    """Repaints faces: choose(centroid, normal, current material) returns a material name."""
    for fi, f in enumerate(mesh.faces):
        pts = mesh.verts[list(f)]
        c = pts.mean(axis=0)
        nrm = np.zeros(3)
        for k in range(1, len(f) - 1):
            nrm += np.cross(pts[k] - pts[0], pts[k + 1] - pts[0])
        ln = np.linalg.norm(nrm)
        mesh.mats[fi] = choose(c, nrm / ln if ln > 0 else nrm, mesh.mats[fi])
    return mesh


def outline_to_xz(mesh):
    """A piece built from an XY outline (extruded along Z) stood up facing the runner:
    outline x stays x, outline y becomes height, the extrusion becomes depth (Y)."""
    return mesh.transform([[1, 0, 0], [0, 0, 1], [0, 1, 0]])


def outline_to_yz(mesh):
    """A piece built from an XY outline turned to run along X: outline x becomes depth (Y), outline
    y becomes height, the extrusion becomes length (X)."""
    return mesh.transform([[0, 0, 1], [1, 0, 0], [0, 1, 0]])


def upright_on(mesh, axis):
    """Turns a piece built along Z (lathes, cylinders) to lie along `axis` ('x' or 'y')."""
    if axis == "x":
        return mesh.rotate("Y", 90.0)
    if axis == "y":
        return mesh.rotate("X", -90.0)
    return mesh


# --- objects, empties and clips ---------------------------------------------------------------------

def make_object(name, mesh, pivot=(0.0, 0.0, 0.0), parent=None, smooth_angle=40.0, allow_open=False):
    """A node named `name` with its origin at `pivot` (model space), holding `mesh` (model space)."""
    if not allow_open:
        check_closed(mesh, name)
    missing = sorted(set(mesh.mats) - set(_materials))
    if missing:
        C.fail("%s uses undefined materials %s" % (name, ", ".join(missing)))
    order = []
    for m in mesh.mats:
        if m not in order:
            order.append(m)
    pivot = np.asarray(pivot, dtype=float)
    data = bpy.data.meshes.new(name)
    data.from_pydata((mesh.verts - pivot).tolist(), [], mesh.faces)
    data.update(calc_edges=True)
    for m in order:
        data.materials.append(_materials[m])
    data.polygons.foreach_set("material_index", [order.index(m) for m in mesh.mats])
    data.polygons.foreach_set("use_smooth", [True] * len(data.polygons))
    data.use_auto_smooth = True
    data.auto_smooth_angle = math.radians(smooth_angle)
    obj = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(obj)
    _place(obj, pivot, parent)
    return obj


def make_empty(name, pivot, parent=None):
    obj = bpy.data.objects.new(name, None)
    obj.empty_display_type = "PLAIN_AXES"
    obj.empty_display_size = 0.1
    bpy.context.scene.collection.objects.link(obj)
    _place(obj, np.asarray(pivot, dtype=float), parent)
    return obj


def _place(obj, pivot, parent):
    if parent is not None:
        obj.parent = parent
        obj.matrix_parent_inverse = Matrix.Identity(4)
        obj.location = Vector(pivot) - parent.matrix_world.translation
    else:
        obj.location = Vector(pivot)
    bpy.context.view_layer.update()


def quat(x=0.0, y=0.0, z=0.0, order="XYZ"):
    """A turn from Euler degrees about Blender's axes (X: left, Y: back, Z: up)."""
    from mathutils import Euler
    return Euler((math.radians(x), math.radians(y), math.radians(z)), order).to_quaternion()


def clip(name, tracks, frames, loop):
    """A named clip over frames 0..frames moving several nodes.

    tracks: {obj: f(frame) -> (location offset or None, Quaternion or None)}, keyed every frame so the
    exporter writes exactly what the functions say. Each node gets its own action on an NLA track named
    after the clip; the exporter joins tracks of the same name into one glTF animation.
    """
    for obj, at in tracks.items():
        rest = obj.location.copy()
        obj.rotation_mode = "QUATERNION"
        obj.animation_data_create()
        action = bpy.data.actions.new("%s_%s" % (name, obj.name))
        action.use_fake_user = True
        obj.animation_data.action = action
        previous = None
        for f in range(frames + 1):
            loc, q = at(f)
            if loc is not None:
                obj.location = rest + Vector(loc)
                obj.keyframe_insert("location", frame=f)
            if q is not None:
                q = q.copy()
                if previous is not None and previous.dot(q) < 0.0:
                    q.negate()
                previous = q
                obj.rotation_quaternion = q
                obj.keyframe_insert("rotation_quaternion", frame=f)
        for fc in action.fcurves:
            for kp in fc.keyframe_points:
                kp.interpolation = "LINEAR"
        action.use_frame_range = True
        action.frame_start = 0
        action.frame_end = max(frames, 0)
        action.use_cyclic = loop
        obj.animation_data.action = None
        track = obj.animation_data.nla_tracks.new()
        track.name = name
        strip = track.strips.new(name, 0, action)
        strip.name = name
        track.mute = True
        obj.location = rest
        obj.rotation_quaternion = Quaternion()


def ease_in_out(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


# --- export and checks ------------------------------------------------------------------------------

def export(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.context.view_layer.update()
    for obj in bpy.context.scene.objects:
        if obj.type not in ("MESH", "EMPTY"):
            C.fail("object %s of type %s would go into the file" % (obj.name, obj.type))
        _loc, rot, size = obj.matrix_basis.decompose()
        if rot.angle > 1e-6 or (size - Vector((1.0, 1.0, 1.0))).length > 1e-6:
            C.fail("node %s is turned or scaled at rest; only translations are kept" % obj.name)
        if obj.modifiers:
            C.fail("node %s has modifiers; props are built as plain meshes" % obj.name)
    bpy.context.scene.frame_set(0)
    bpy.ops.export_scene.gltf(
        filepath=path,
        export_format="GLB",
        export_yup=True,
        export_apply=False,
        export_texcoords=False,
        export_normals=True,
        export_tangents=False,
        export_colors=False,
        export_materials="EXPORT",
        export_image_format="NONE",
        export_cameras=False,
        export_lights=False,
        export_extras=False,
        export_skins=False,
        export_morph=False,
        export_animations=True,
        export_frame_range=False,
        export_force_sampling=True,
        export_nla_strips=True,
        export_current_frame=False,
        export_optimize_animation_size=True,
    )
    return path


def read_glb_json(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20 or data[:4] != b"glTF":
        C.fail("%s is not a .glb" % path)
    length, kind = struct.unpack_from("<I4s", data, 12)
    if kind != b"JSON":
        C.fail("%s: first chunk is not JSON" % path)
    return json.loads(data[20:20 + length].decode("utf-8"))


def verify(path, nodes=(), clips=None, materials=(), max_triangles=3000, extent=None):
    """Reads the written file back: the named nodes, clips (name -> seconds), materials and the
    triangle budget must all be there; prints one line for the build log."""
    doc = read_glb_json(path)
    names = [n.get("name", "") for n in doc.get("nodes", [])]
    for n in nodes:
        if names.count(n) != 1:
            C.fail("%s: node %s appears %d times" % (path, n, names.count(n)))
    anims = {}
    for a in doc.get("animations", []):
        end = 0.0
        for s in a["samplers"]:
            end = max(end, doc["accessors"][s["input"]].get("max", [0.0])[0])
        anims[a.get("name", "")] = end
    for name, seconds in (clips or {}).items():
        if name not in anims:
            C.fail("%s: no clip %s" % (path, name))
        if abs(anims[name] - seconds) > 0.5 / FPS:
            C.fail("%s: clip %s lasts %.3f s, expected %.3f" % (path, name, anims[name], seconds))
    mats = {m.get("name", "") for m in doc.get("materials", [])}
    for m in materials:
        if m not in mats:
            C.fail("%s: no material %s" % (path, m))
    tris = 0
    for mesh in doc.get("meshes", []):
        for p in mesh["primitives"]:
            tris += doc["accessors"][p["indices"]]["count"] // 3
    if tris > max_triangles:
        C.fail("%s: %d triangles, over the budget of %d" % (path, tris, max_triangles))
    lo, hi = _rest_bounds(doc)
    print("check %s: %d triangles, %d bytes, %.2f wide, %.2f tall, %.2f deep, nodes %s, clips %s" % (
        os.path.basename(path), tris, os.path.getsize(path), hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2],
        ", ".join(names), ", ".join("%s %.2f s" % kv for kv in sorted(anims.items())) or "none"))
    sys.stdout.flush()
    return tris


def _rest_bounds(doc):
    """The file's extent at rest in glTF axes (x, y up, z), from the meshes' bounds and the nodes'
    translations (props carry no rest rotations or scales)."""
    nodes = doc.get("nodes", [])
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get("children", []):
            parent[c] = i
    lo, hi = np.full(3, np.inf), np.full(3, -np.inf)
    for i, n in enumerate(nodes):
        if "mesh" not in n:
            continue
        offset = np.zeros(3)
        j = i
        while j is not None:
            offset += np.array(nodes[j].get("translation", [0.0, 0.0, 0.0]))
            j = parent.get(j)
        for p in doc["meshes"][n["mesh"]]["primitives"]:
            acc = doc["accessors"][p["attributes"]["POSITION"]]
            lo = np.minimum(lo, np.array(acc["min"]) + offset)
            hi = np.maximum(hi, np.array(acc["max"]) + offset)
    return lo, hi


def output_dir():
    """`--out DIR` after `--`, else assets/Models."""
    args = C.script_args()
    if "--out" in args:
        i = args.index("--out")
        if i + 1 >= len(args):
            C.fail("--out needs a folder")
        return os.path.abspath(args[i + 1])
    return os.path.join(C.repo_root(), "assets", "Models")
