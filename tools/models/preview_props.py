"""Renders exported prop files to PNGs, framed to fit, so a prop is judged as it was written.

    blender -b --python tools/models/preview_props.py -- MODEL.glb[,MORE.glb] OUTDIR
        [--views front,threequarter,side,back,top,low,chase] [--clip NAME --frames 0,15,30]
        [--size 480x480] [--engine workbench|cycles] [--girl X] [--ahead METRES] [--sheet PNG]
        [--centre X,Y,Z --zoom F]   (a close look: the point looked at, in Blender axes, and how near)

Views look at the prop from the side the runner comes from (Blender +Y, glTF -Z) unless named
otherwise. `chase` is the game's camera (7.4 behind and 4.4 above the runner, tilted 22 degrees down,
58 degrees tall, portrait 540 x 960) with the prop `--ahead` metres in front of her on the track over
the sea; `--girl X` stands the runner's model beside the prop, X metres to the side, for scale.
Several files given with commas are laid out side by side.
"""

import math
import os
import sys

import bpy
import numpy as np
from mathutils import Vector

if not hasattr(np, "bool"):  # Blender 3.4's importer still says np.bool
    np.bool = bool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

DIRECTIONS = {
    # where the camera sits, seen from the prop (Blender axes), and how far up it looks from
    "front": (0.0, 1.0, 0.18),
    "threequarter": (0.75, 0.9, 0.5),
    "side": (1.0, 0.0, 0.15),
    "back": (0.0, -1.0, 0.18),
    "top": (0.05, 0.35, 1.0),
    "low": (0.6, 0.9, -0.05),
}


def parse():
    args = C.script_args()
    if len(args) < 2:
        C.fail("usage: preview_props.py -- MODEL.glb[,MORE.glb] OUTDIR [options]")
    opts = {"glbs": args[0].split(","), "out": args[1], "views": "front,threequarter,side", "clip": None,
            "frames": "0", "size": "480x480", "engine": "workbench", "sheet": None, "girl": None,
            "ahead": "9", "centre": None, "zoom": "1"}
    rest = args[2:]
    while rest:
        key = rest.pop(0)
        if key not in ("--views", "--clip", "--frames", "--size", "--sheet", "--engine", "--girl",
                       "--ahead", "--centre", "--zoom") or not rest:
            C.fail("bad option %s" % key)
        opts[key[2:]] = rest.pop(0)
    return opts


def flat_material(name, colour):
    mat = C.material(name, colour, roughness=0.8)
    return mat


def add_box(name, centre, size, mat):
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=centre)
    obj = bpy.context.active_object
    obj.name = name
    obj.scale = size
    obj.data.materials.append(mat)
    return obj


def import_models(opts):
    """Each file under its own empty, laid out along X; returns the empties and their objects."""
    roots, groups = [], []
    x = 0.0
    for path in opts["glbs"]:
        if not os.path.isfile(path):
            C.fail("no such file %s" % path)
        before = set(bpy.context.scene.objects)
        bpy.ops.import_scene.gltf(filepath=path)
        new = [o for o in bpy.context.scene.objects if o not in before]
        holder = bpy.data.objects.new("Holder_" + os.path.basename(path), None)
        bpy.context.scene.collection.objects.link(holder)
        for o in new:
            if o.parent is None:
                o.parent = holder
        roots.append(holder)
        groups.append(new)
    bpy.context.view_layer.update()
    # side by side, with a gap of half a metre
    for holder, objs in zip(roots, groups):
        lo, hi = bounds(objs)
        holder.location.x = x - lo.x
        x += (hi.x - lo.x) + 0.5
    for holder in roots:
        holder.location.x -= (x - 0.5) / 2.0
    bpy.context.view_layer.update()
    return roots, [o for g in groups for o in g]


def bounds(objs):
    deps = bpy.context.evaluated_depsgraph_get()
    lo = Vector((1e9, 1e9, 1e9))
    hi = Vector((-1e9, -1e9, -1e9))
    for o in objs:
        if o.type != "MESH":
            continue
        ev = o.evaluated_get(deps)
        for v in ev.data.vertices:
            p = ev.matrix_world @ v.co
            lo = Vector(map(min, lo, p))
            hi = Vector(map(max, hi, p))
    return lo, hi


def choose_clip(objs, name):
    found = False
    for o in objs:
        ad = o.animation_data
        if not ad:
            continue
        for t in ad.nla_tracks:
            t.mute = True
        ad.action = None
        for t in ad.nla_tracks:
            if t.name == name and t.strips:
                ad.action = t.strips[0].action
                found = True
    if not found:
        C.fail("no clip %s in the file" % name)


def rest_pose(objs):
    for o in objs:
        if o.animation_data:
            for t in o.animation_data.nla_tracks:
                t.mute = True
            o.animation_data.action = None


def world_setup(opts):
    scene = bpy.context.scene
    w, h = (int(v) for v in opts["size"].split("x"))
    scene.render.resolution_x, scene.render.resolution_y = w, h
    scene.render.image_settings.file_format = "PNG"
    scene.view_settings.view_transform = "Standard"  # the game shows colours as they are
    world = bpy.data.worlds.new("Sky")
    scene.world = world
    if opts["engine"] == "cycles":
        scene.render.engine = "CYCLES"
        scene.cycles.device = "CPU"
        scene.cycles.samples = 48
        scene.cycles.use_denoising = False
        world.use_nodes = True
        world.node_tree.nodes["Background"].inputs[0].default_value = C.hex_colour("#9cc8f0")
        world.node_tree.nodes["Background"].inputs[1].default_value = 0.55
        sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
        sun.data.energy = 2.2
        sun.rotation_euler = (math.radians(40), math.radians(15), math.radians(35))
        scene.collection.objects.link(sun)
    elif opts["engine"] == "workbench":
        scene.render.engine = "BLENDER_WORKBENCH"
        shading = scene.display.shading
        shading.light = "STUDIO"
        shading.color_type = "MATERIAL"
        shading.show_shadows = True
        shading.shadow_intensity = 0.35
        shading.show_cavity = False
        shading.show_backface_culling = True
        scene.display.render_aa = "8"
        world.color = C.hex_colour("#9cc8f0")[:3]
    else:
        C.fail("--engine is workbench or cycles")


def ground(chase):
    if chase:
        # the level's own colours: the track top, its purple edges, the sea
        add_box("Track", (0, -60, -0.5), (6, 160, 1), flat_material("TrackTop", "#efe6fb"))
        edge = flat_material("TrackEdge", "#a784e0")
        add_box("EdgeL", (3.1, -60, 0.1), (0.2, 160, 0.2), edge)
        add_box("EdgeR", (-3.1, -60, 0.1), (0.2, 160, 0.2), edge)
        add_box("Sea", (0, -60, -14), (400, 400, 0.1), flat_material("Sea", "#5cb0e0"))
    else:
        add_box("Floor", (0, 0, -0.05), (40, 40, 0.1), flat_material("Floor", "#e9e3f2"))


def look(cam, pos, target):
    cam.location = Vector(pos)
    cam.rotation_euler = (Vector(target) - Vector(pos)).to_track_quat("-Z", "Y").to_euler()


def main():
    opts = parse()
    C.clear_scene()
    world_setup(opts)
    chase = "chase" in opts["views"].split(",")
    roots, objs = import_models(opts)
    girl_objs = []
    if opts["girl"] is not None or chase:
        before = set(bpy.context.scene.objects)
        bpy.ops.import_scene.gltf(filepath=os.path.join(C.repo_root(), "assets", "Models", "Girl.glb"))
        girl_objs = [o for o in bpy.context.scene.objects if o not in before]
        for o in girl_objs:
            if o.type == "ARMATURE":
                if o.animation_data:
                    for t in o.animation_data.nla_tracks:
                        t.mute = True
                    o.animation_data.action = None
                for pb in o.pose.bones:
                    pb.matrix_basis.identity()
                if opts["girl"] is not None:
                    o.location.x = float(opts["girl"])
    if opts["clip"]:
        choose_clip(objs, opts["clip"])
    else:
        rest_pose(objs)
    cam = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    scene = bpy.context.scene
    scene.collection.objects.link(cam)
    scene.camera = cam
    os.makedirs(opts["out"], exist_ok=True)
    frames = [int(f) for f in opts["frames"].split(",")]
    written = []
    w, h = scene.render.resolution_x, scene.render.resolution_y
    for view in opts["views"].split(","):
        for o in girl_objs:
            o.hide_render = view != "chase" and opts["girl"] is None
        for o in list(scene.objects):
            if o.name in ("Track", "EdgeL", "EdgeR", "Sea", "Floor"):
                bpy.data.objects.remove(o)
        ground(view == "chase")
        if view == "chase":
            scene.render.resolution_x, scene.render.resolution_y = 540, 960
            ahead = float(opts["ahead"])
            for r in roots:
                r.location.y = -ahead
            cam.data.sensor_fit = "VERTICAL"
            cam.data.angle_y = math.radians(58)
            cam.location = (0.0, 7.4, 4.4)
            cam.rotation_euler = (math.radians(90 - 22), 0.0, math.radians(180))
            cam.data.clip_start, cam.data.clip_end = 0.1, 500.0
        else:
            scene.render.resolution_x, scene.render.resolution_y = w, h
            for r in roots:
                r.location.y = 0.0
            if view not in DIRECTIONS:
                C.fail("unknown view %s" % view)
            cam.data.sensor_fit = "AUTO"
            cam.data.lens = 50
        for f in frames:
            scene.frame_set(f)
            if view != "chase":
                bpy.context.view_layer.update()
                lo, hi = bounds(objs + (girl_objs if opts["girl"] is not None else []))
                centre = (lo + hi) / 2.0
                radius = max((hi - lo).length / 2.0, 0.05) / float(opts["zoom"])
                if opts["centre"]:
                    centre = Vector([float(v) for v in opts["centre"].split(",")])
                d = Vector(DIRECTIONS[view]).normalized()
                fov = cam.data.angle * min(w, h) / max(w, h)
                dist = radius / math.sin(fov / 2.0) * 1.02
                look(cam, centre + d * dist, centre)
                cam.data.clip_end = dist * 4
            tag = ("%s_%s_%02d" % (opts["clip"], view, f)) if opts["clip"] else view
            scene.render.filepath = os.path.join(opts["out"], tag + ".png")
            bpy.ops.render.render(write_still=True)
            written.append(scene.render.filepath)
            print("preview: wrote " + scene.render.filepath)
    if opts["sheet"]:
        contact_sheet(written, opts["sheet"])


def contact_sheet(paths, out, columns=4):
    """All renders side by side in one PNG (each scaled to the first one's height)."""
    imgs = [bpy.data.images.load(p) for p in paths]
    h = imgs[0].size[1]
    scaled = []
    for img in imgs:
        iw, ih = img.size
        if ih != h:
            img.scale(max(1, int(iw * h / ih)), h)
        scaled.append(img)
    cols = min(columns, len(scaled))
    rows = (len(scaled) + cols - 1) // cols
    widths = [max(scaled[k].size[0] for k in range(c, len(scaled), cols)) for c in range(cols)]
    sheet = np.ones((rows * h, sum(widths), 4), dtype=np.float32)
    for k, img in enumerate(scaled):
        iw, ih = img.size
        px = np.array(img.pixels[:], dtype=np.float32).reshape(ih, iw, 4)
        r, c = rows - 1 - k // cols, k % cols  # Blender's pixel rows start at the bottom
        x0 = sum(widths[:c])
        sheet[r * h:(r + 1) * h, x0:x0 + iw] = px
    target = bpy.data.images.new("Sheet", sheet.shape[1], sheet.shape[0], alpha=True)
    target.pixels = sheet.ravel()
    target.filepath_raw = out
    target.file_format = "PNG"
    target.save()
    print("preview: wrote " + out)


main()
