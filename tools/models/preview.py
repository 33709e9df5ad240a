"""Renders an exported .glb to PNGs, so a model can be judged as it was written to the file.

    blender -b --python tools/models/preview.py -- MODEL.glb OUTDIR [--views front,side,threequarter,back,chase]
        [--clip NAME --frames 0,5,10] [--size 480x720] [--engine workbench|cycles] [--xray] [--sheet PNG]

Views: front (her face), side (her left), threequarter, back, chase (the game's camera: behind and
above). Workbench by default: fast and needs no display; --engine cycles for softer light (on the
CPU, a few seconds a view). --xray sees through the skirt.
"""

import math
import os
import sys

import bpy
import numpy as np
from mathutils import Vector

# Blender 3.4's glTF importer still says np.bool, which Debian's numpy (1.24) no longer has.
if not hasattr(np, "bool"):
    np.bool = bool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

VIEWS = {
    # camera position, point looked at (Blender axes: she faces -Y)
    "front": ((0.0, -3.4, 1.0), (0.0, 0.0, 0.88)),
    "side": ((3.4, 0.0, 1.0), (0.0, 0.0, 0.88)),
    "threequarter": ((2.3, -2.4, 1.3), (0.0, 0.0, 0.88)),
    "back": ((0.0, 3.4, 1.0), (0.0, 0.0, 0.88)),
    "chase": ((0.0, 4.6, 2.6), (0.0, -1.0, 0.7)),
    "face": ((0.0, -1.3, 1.58), (0.0, 0.0, 1.55)),
    "low": ((1.6, -2.6, 0.25), (0.0, 0.0, 0.55)),
}


def parse():
    args = C.script_args()
    if len(args) < 2:
        C.fail("usage: preview.py -- MODEL.glb OUTDIR [--views ...] [--clip NAME --frames A,B] "
               "[--size WxH] [--engine workbench|cycles] [--xray] [--sheet PNG]")
    opts = {"glb": args[0], "out": args[1], "views": "front,side,threequarter", "clip": None,
            "frames": "0", "size": "480x720", "engine": "workbench", "sheet": None, "xray": False}
    rest = args[2:]
    while rest:
        key = rest.pop(0)
        if key == "--xray":
            opts[key[2:]] = True
            continue
        if key not in ("--views", "--clip", "--frames", "--size", "--sheet", "--engine") or not rest:
            C.fail("bad option %s" % key)
        opts[key[2:]] = rest.pop(0)
    return opts


def setup(opts):
    C.clear_scene()
    if not os.path.isfile(opts["glb"]):
        C.fail("no such file %s" % opts["glb"])
    bpy.ops.import_scene.gltf(filepath=opts["glb"])
    scene = bpy.context.scene
    w, h = (int(v) for v in opts["size"].split("x"))
    scene.render.resolution_x, scene.render.resolution_y = w, h
    scene.render.image_settings.file_format = "PNG"
    if opts["engine"] not in ("workbench", "cycles"):
        C.fail("--engine is workbench or cycles")
    if opts["engine"] == "cycles":
        scene.render.engine = "CYCLES"
        scene.cycles.device = "CPU"
        scene.cycles.samples = 64
        scene.cycles.use_denoising = False  # Debian builds Blender without the denoiser
        world = bpy.data.worlds.new("Sky")
        world.use_nodes = True
        world.node_tree.nodes["Background"].inputs[0].default_value = (0.55, 0.62, 0.75, 1.0)
        world.node_tree.nodes["Background"].inputs[1].default_value = 0.8
        scene.world = world
        sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
        sun.data.energy = 3.5
        sun.rotation_euler = (math.radians(50), math.radians(10), math.radians(30))
        scene.collection.objects.link(sun)
        bpy.ops.mesh.primitive_plane_add(size=20)
    else:
        scene.render.engine = "BLENDER_WORKBENCH"
        shading = scene.display.shading
        shading.light = "STUDIO"
        shading.color_type = "MATERIAL"
        shading.show_shadows = True
        shading.show_cavity = False
        shading.show_backface_culling = True
        shading.show_xray = opts["xray"]  # see through the skirt to what is under it
        shading.xray_alpha = 0.45
        scene.display.render_aa = "8"
        world = bpy.data.worlds.new("Backdrop")
        scene.world = world
        world.color = (0.75, 0.8, 0.85)
        bpy.ops.mesh.primitive_plane_add(size=20)
    cam = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
    cam.data.lens = 50
    scene.collection.objects.link(cam)
    scene.camera = cam
    return cam


def look(cam, pos, target):
    cam.location = Vector(pos)
    d = Vector(target) - Vector(pos)
    cam.rotation_euler = d.to_track_quat("-Z", "Y").to_euler()


def choose_clip(name):
    rigs = [o for o in bpy.context.scene.objects if o.type == "ARMATURE"]
    if not rigs:
        C.fail("no armature in the file")
    rig = rigs[0]
    matches = [a for a in bpy.data.actions if a.name == name or a.name.startswith(name + "_")]
    if not matches:
        C.fail("no clip %s (have %s)" % (name, ", ".join(a.name for a in bpy.data.actions)))
    rig.animation_data_create()
    for t in rig.animation_data.nla_tracks:
        t.mute = True
    rig.animation_data.action = matches[0]


def rest_pose():
    """The importer leaves the first clip playing; without --clip show the model as built."""
    for rig in (o for o in bpy.context.scene.objects if o.type == "ARMATURE"):
        if rig.animation_data:
            for t in rig.animation_data.nla_tracks:
                t.mute = True
            rig.animation_data.action = None
        for pb in rig.pose.bones:
            pb.matrix_basis.identity()


def main():
    opts = parse()
    cam = setup(opts)
    os.makedirs(opts["out"], exist_ok=True)
    frames = [int(f) for f in opts["frames"].split(",")]
    if opts["clip"]:
        choose_clip(opts["clip"])
    else:
        rest_pose()
    scene = bpy.context.scene
    written = []
    for view in opts["views"].split(","):
        if view not in VIEWS:
            C.fail("unknown view %s" % view)
        look(cam, *VIEWS[view])
        cam.data.lens = 85 if view == "face" else 50
        for f in frames:
            scene.frame_set(f)
            tag = ("%s_%s_%02d" % (opts["clip"], view, f)) if opts["clip"] else view
            scene.render.filepath = os.path.join(opts["out"], tag + ".png")
            bpy.ops.render.render(write_still=True)
            written.append(scene.render.filepath)
            print("preview: wrote " + scene.render.filepath)
    if opts["sheet"]:
        contact_sheet(written, opts["sheet"])


def contact_sheet(paths, out, columns=4):
    """All renders side by side in one PNG, rows of `columns`."""
    imgs = [bpy.data.images.load(p) for p in paths]
    w, h = imgs[0].size
    cols = min(columns, len(imgs))
    rows = (len(imgs) + cols - 1) // cols
    sheet = np.ones((rows * h, cols * w, 4), dtype=np.float32)
    for k, img in enumerate(imgs):
        px = np.array(img.pixels[:], dtype=np.float32).reshape(h, w, 4)
        r, c = rows - 1 - k // cols, k % cols  # Blender's pixel rows start at the bottom
        sheet[r * h:(r + 1) * h, c * w:(c + 1) * w] = px
    target = bpy.data.images.new("Sheet", cols * w, rows * h, alpha=True)
    target.pixels = sheet.ravel()
    target.filepath_raw = out
    target.file_format = "PNG"
    target.save()
    print("preview: wrote " + out)


main()
