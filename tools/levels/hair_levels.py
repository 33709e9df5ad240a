#!/usr/bin/env python3
"""Writes the hair runner's data: her prefab, the pieces of a hair level, and the thirty levels.

    python3 tools/levels/hair_levels.py [--assets DIR] [--check]

Plain Python. Everything it writes goes under assets/ (or DIR) and is committed; the game reads the
files, never this script. `--check` writes nothing and exits 1 when a written file would change, so a
hand edit of generated data is noticed.

What it writes:
  Prefabs/Hair/HairGirl.json      the runner: capsule, movement and input, the model, her hair with its
                                  strands, jiggle bones, bone colliders tagged "HairBone" and the swing
  Prefabs/Hair/Grow0..6.json      hair-growth pick-ups, one for each of the hair's seven colour slots
  Prefabs/Hair/HairSaw.json       a saw sliding across the track that cuts the hair
  Prefabs/Hair/HairPiece.json     the lock a cut throws off
  Prefabs/Hair/Finish.json        the finish line, its arch and streamers, and the row of reward zones
  Scenes/Hair/Hair01..30.json     the levels, longer and harder one by one, each with its interface
                                  (start prompt, coins, shop, the way to the dress run, win and lose)
  Materials/Hair/*, Animations/HairGirl.controller.json, Animations/HairPiece.controller.json

A level is the track along +z with its pieces laid out by a seeded random walk over what the level
number allows: growth pick-ups from the start, saws sliding faster and more often, gaps with a
sliding bridge and a fail volume below (its first child the revive point), swings over wide gaps,
moving pick-ups, and the finish.
"""

import argparse
import json
import math
import os
import random
import sys

LEVELS = 30
FIRST_LEVEL_BUILD_INDEX = None  # where the build list holds the first hair level; read from it
HAIR_LAYER = "Hair"
SLOT_COLOURS = ["#4b2600", "#c52c67", "#1ab8cf", "#d94400", "#8cff2c", "#8c802c", [0, 0, 0, 0]]
SLOT_NAMES = ["Chestnut", "Berry", "Aqua", "Copper", "Lime", "Olive", "Raven"]

STRANDS = 14
BONES = 6
START_LENGTH = 3.0      # every strand's length when a level starts
CROSS_SCALE = 7.0       # a strand node's scale across, for the model's narrowed strands
TRACK_HALF_WIDTH = 2.6
ZONES = 7
ZONE_DEPTH = 0.4        # along z; laid out at the finish, the longest hair reaches the last zone


# --- small builders ------------------------------------------------------------------------------

def comp(kind, **fields):
    out = {"type": kind}
    if fields:
        out["fields"] = fields
    return out


def obj(name, position=None, rotation=None, scale=None, components=None, children=None, **extra):
    o = {"name": name}
    o.update(extra)
    t = {}
    if position is not None:
        t["position"] = [round(v, 4) for v in position]
    if rotation is not None:
        t["rotation"] = [round(v, 4) for v in rotation]
    if scale is not None:
        t["scale"] = [round(v, 4) for v in scale]
    if t:
        o["transform"] = t
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def box(name, position, scale, material, layer=None, collider=True, rotation=None, shadow=False):
    comps = []
    if collider:
        comps.append(comp("BoxCollider"))
    fields = {"mesh": "builtin:box", "materials": [material]}
    if shadow:
        fields["castsBlobShadow"] = True
    comps.append(comp("MeshRenderer", **fields))
    o = obj(name, position, rotation, scale, comps)
    if layer:
        o["layer"] = layer
    return o


def mesh(name, kind, material, position=None, rotation=None, scale=None, components=None, children=None, **render):
    fields = {"mesh": "builtin:" + kind, "materials": [material]}
    fields.update(render)
    return obj(name, position, rotation, scale, [comp("MeshRenderer", **fields)] + (components or []), children)


def look_rotation(eye, target):
    """Euler degrees (yaw, pitch as the engine reads them) of a camera at eye looking at target."""
    dx, dy, dz = (target[0] - eye[0], target[1] - eye[1], target[2] - eye[2])
    yaw = math.degrees(math.atan2(dx, dz))
    pitch = math.degrees(math.atan2(-dy, math.hypot(dx, dz)))
    return [pitch, yaw, 0.0]


# --- the runner ----------------------------------------------------------------------------------

HEAD = "HairGirl/Model/GirlRig/Hips/Spine/Chest/Neck/Head"


def bone_path(strand, b):
    n = "S%02d" % strand
    return "/".join(["Strand%02d" % strand] + ["%s_B%d" % (n, k) for k in range(b + 1)])


def hair_girl():
    overrides = []
    for s in range(1, STRANDS + 1):
        strand = "Strand%02d" % s
        overrides.append({"path": strand, "transform": {"scale": [CROSS_SCALE, START_LENGTH, CROSS_SCALE]},
                          "component": "HairBoneController", "fields": {"bns": "HairGirl/Hair/" + strand}})
        overrides.append({"path": strand, "component": "BonesRootController",
                          "fields": {"bonHairHolders": ["HairGirl/Hair/" + bone_path(s, b) for b in range(BONES)]}})
        for b in range(BONES):
            path = bone_path(s, b)
            # calmer near the root, freer towards the tip
            overrides.append({"path": path, "tag": "HairBone", "layer": HAIR_LAYER, "component": "JiggleBone",
                              "fields": {"stiffness": 0.25, "dampening": 0.6, "inertia": 0.8,
                                         "rotationInertia": 0.85, "gravity": [0, -12.0, 0],
                                         "windEnabled": True, "windDirection": [1, 0, 0.3], "windStrength": 1.5}})
            overrides.append({"path": path, "component": "BoneController"})
            overrides.append({"path": path, "component": "SphereCollider", "fields": {"radius": 0.02}})
        overrides.append({"path": bone_path(s, 0), "component": "RootBonesSwingerController"})
    return obj("HairGirl", tag="Player", layer="Player", components=[
        comp("CharacterController", radius=0.32, height=1.7, center=[0, 0.87, 0], skinWidth=0.04, stepOffset=0.25),
        comp("Rigidbody", isKinematic=True, useGravity=False),
        comp("CharacterMovementController", _characterController="HairGirl", groundLayerMask=["Ground"], speed=15),
        comp("CharacterInputController", dragSpeed=2),
    ], children=[
        {"model": "Models/HairGirl", "name": "Model",
         "components": [comp("Animator", controller="Animations/HairGirl.controller.json")],
         "overrides": [{"path": "GirlRig/HairGirl", "component": "SkinnedMeshRenderer",
                        "fields": {"castsBlobShadow": True, "blobShadowSize": 1.7, "blobShadowOpacity": 0.4}}]},
        {"model": "Models/HairStrands", "name": "Hair",
         "transform": {"position": [0, 1.61, -0.06], "rotation": [60, 0, 0]},
         "components": [comp("HairController", hairBaseMesh="HairGirl/Model/GirlRig/HairGirl", baseHairMaterialIndex=1),
                        comp("BoneMount", bone=HEAD)],
         "overrides": overrides},
    ])


# --- pieces --------------------------------------------------------------------------------------

def grow_pickup(slot):
    material = "Materials/Hair/Slot%d" % slot
    return obj("Grow" + SLOT_NAMES[slot], components=[
        comp("BoxCollider", isTrigger=True, center=[0, 0.9, 0], size=[1.4, 1.8, 1.0]),
        comp("HairGrowthPickUp", mat=material),
    ], children=[
        obj("Spin", position=[0, 0.95, 0], components=[comp("SawRotationController", rotationAxis=[0, 3, 0])], children=[
            mesh("Orb", "sphere", material, scale=[0.42, 0.42, 0.42], castsBlobShadow=True, blobShadowSize=0.6),
            mesh("Ring", "torus", "Materials/Hair/Gold", rotation=[90, 0, 0], scale=[0.62, 0.62, 0.62]),
            mesh("Shine", "sphere", "Materials/Hair/Shine", position=[0.09, 0.1, -0.17], scale=[0.09, 0.09, 0.09]),
        ]),
    ])


SAW_HEIGHT = 1.3   # the blade's centre: the height of hair streaming out behind her head


def hair_saw():
    """A round saw facing the runner, hanging from a beam across the track, sliding across and
    spinning. Its trigger is a thin band at the height of the lower part of long hair, so a short
    head of hair streams over it and a long one loses its ends; its first child is where the cut
    piece is thrown from."""
    radius = 0.5
    teeth = [mesh("Tooth%d" % k, "cone", "Materials/Hair/SawSteel",
                  position=[radius * math.cos(math.radians(k * 30)), 0, radius * math.sin(math.radians(k * 30))],
                  rotation=[90, 90 - k * 30, 0], scale=[0.09, 0.16, 0.05]) for k in range(12)]
    return obj("HairSaw", components=[
        comp("BoxCollider", isTrigger=True, center=[0, SAW_HEIGHT + 0.02, 0], size=[1.0, 0.26, 0.3]),
        comp("SawCutterController", hairPiece="Prefabs/Hair/HairPiece"),
        comp("SawPathController", clamp=[-TRACK_HALF_WIDTH + 0.4, TRACK_HALF_WIDTH - 0.4], speed=2),
    ], children=[
        obj("CutPlace", position=[0, SAW_HEIGHT, 0]),
        obj("Blade", position=[0, SAW_HEIGHT, 0], children=[
            obj("Spin", rotation=[90, 0, 0], components=[comp("SawRotationController", rotationAxis=[0, 14, 0])],
                children=[
                    mesh("Disc", "cylinder", "Materials/Hair/SawSteel", scale=[2 * radius, 0.05, 2 * radius]),
                    mesh("Ring", "torus", "Materials/Hair/SawHub", scale=[0.5, 0.5, 0.5]),
                    mesh("Hub", "cylinder", "Materials/Hair/SawHub", scale=[0.22, 0.1, 0.22]),
                ] + teeth)]),
        mesh("Hanger", "box", "Materials/Hair/SawHub", position=[0, (SAW_HEIGHT + 2.35) / 2, -0.06],
             scale=[0.12, 2.35 - SAW_HEIGHT, 0.08]),
        mesh("Trolley", "box", "Materials/Hair/SawHub", position=[0, 2.35, 0], scale=[0.5, 0.2, 0.36]),
    ])


def hair_piece():
    # On a layer of its own: it lands on the track, and the runner runs through it.
    return {"model": "Models/HairPiece", "name": "HairPiece", "layer": "Piece",
            "components": [comp("WavyHairController"),
                           comp("Animator", controller="Animations/HairPiece.controller.json"),
                           comp("Rigidbody", mass=0.2, drag=0.1),
                           comp("SphereCollider", center=[0, -0.25, 0], radius=0.08),
                           # thrown forward faster than she runs, so it flies over her and lands ahead
                           comp("ThrownPiece", velocity=[0, -1.5, 19.5], spin=[5, 0, 3])]}


ZONE_COLOURS = ["Materials/Hair/ZoneA", "Materials/Hair/ZoneB"]


def finish():
    zones = []
    for k in range(ZONES):
        z = 0.3 + ZONE_DEPTH * (k + 0.5)
        zones.append(obj("Zone%d" % k, position=[0, 0, z], components=[
            comp("BoxCollider", isTrigger=True, center=[0, 1.6, 0], size=[2 * TRACK_HALF_WIDTH, 3.2, ZONE_DEPTH]),
            comp("FinishMultiplierController", glossyMaterial="Materials/Hair/ZoneLit"),
        ], children=[
            obj("Label", position=[0, 0.02, 0], rotation=[90, 0, 0], components=[
                comp("TextLabel3D", text="$0", size=0.34, color="#ffffff")]),
            mesh("EdgeL", "box", "Materials/Hair/ZoneEdge", position=[-TRACK_HALF_WIDTH + 0.1, 0.012, 0],
                 scale=[0.2, 0.02, ZONE_DEPTH * 0.96]),
            mesh("EdgeR", "box", "Materials/Hair/ZoneEdge", position=[TRACK_HALF_WIDTH - 0.1, 0.012, 0],
                 scale=[0.2, 0.02, ZONE_DEPTH * 0.96]),
            mesh("Floor", "box", ZONE_COLOURS[k % 2], position=[0, 0.005, 0],
                 scale=[2 * TRACK_HALF_WIDTH - 0.4, 0.01, ZONE_DEPTH * 0.94]),
        ]))
    streamers = []
    for k, x in enumerate((-2.2, -1.1, 1.1, 2.2)):
        links = None
        for b in reversed(range(5)):
            flag = "Materials/Hair/Slot%d" % ((k + b) % 4 + 1)
            links = [mesh("Link%d" % b, "box", flag, position=[0, -0.34, 0], scale=[0.2, 0.2, 0.04],
                          children=links)]
        streamers.append(obj("Streamer%d" % k, position=[x, 4.05, 0.1],
                             components=[comp("RopeRoot", ColliderRadius=0.05, JointDamper=2,
                                              RotationOffset=[0, 0, 45])], children=links))
    return obj("Finish", children=[
        obj("Line", tag="Finish", position=[0, 1, 0], components=[
            comp("BoxCollider", isTrigger=True, size=[2 * TRACK_HALF_WIDTH, 2, 0.5])]),
        mesh("Stripe", "box", "Materials/FinishLine", position=[0, 0.01, 0], scale=[2 * TRACK_HALF_WIDTH, 0.02, 0.4]),
        mesh("PostL", "cylinder", "Materials/Hair/Arch", position=[-TRACK_HALF_WIDTH - 0.2, 2.1, 0], scale=[0.24, 2.1, 0.24]),
        mesh("PostR", "cylinder", "Materials/Hair/Arch", position=[TRACK_HALF_WIDTH + 0.2, 2.1, 0], scale=[0.24, 2.1, 0.24]),
        mesh("Beam", "box", "Materials/Hair/Arch", position=[0, 4.25, 0], scale=[2 * TRACK_HALF_WIDTH + 0.9, 0.4, 0.3]),
        obj("Banner", position=[0, 4.25, -0.17], rotation=[0, 0, 0], components=[
            comp("TextLabel3D", text="FINISH", size=0.36, color="#ffffff")]),
        obj("Zones", components=[comp("FinishMultiplierHolderController")], children=zones),
        obj("Streamers", children=streamers),
    ])


# --- the interface -------------------------------------------------------------------------------

def rect(anchor_min, anchor_max, pos=(0, 0), size=(0, 0), pivot=None):
    f = {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max), "anchoredPosition": list(pos),
         "sizeDelta": list(size)}
    if pivot:
        f["pivot"] = list(pivot)
    return comp("RectTransform", **f)


def ui(name, rt, *components, children=None, active=None):
    o = {"name": name, "components": [rt] + list(components)}
    if children:
        o["children"] = children
    if active is not None:
        o["active"] = active
    return o


def text(name, rt, value, size, colour="#ffffff", align=None):
    fields = {"text": value, "fontSize": size, "color": colour}
    if align:
        fields["alignment"] = align
    return ui(name, rt, comp("Text", **fields))


def image(sprite, colour, sliced=False):
    f = {"color": colour}
    if sprite:
        f["sprite"] = sprite
    if sliced:
        f["type"] = "Sliced"
    return comp("Image", **f)


def button(name, rt, label, colour, calls, icon=None, label_size=58):
    children = []
    if icon:
        children.append(ui("Icon", rect((0, 0.5), (0, 0.5), (70, 0), (84, 84)), image("builtin:icon/" + icon, "#ffffff")))
    children.append(text("Label", rect((0, 0), (1, 1), (30 if icon else 0, 0)), label, label_size))
    return ui(name, rt, image("builtin:rounded", colour, True), comp("Button", onClick=calls),
              comp("ButtonClickSound"), children=children)


def call(target, component, method, arg=None):
    c = {"target": target, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def level_ui(level):
    root = "LevelUI"
    full = rect((0, 0), (1, 1))
    dim = "#2a1340c8"
    top_bar = ui("TopBar", rect((0, 1), (1, 1), (0, -110), (0, 170)), children=[
        ui("LevelBack", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (330, 104)), image("builtin:rounded", "#6a3fa0d0", True)),
        text("Level", rect((0.5, 0.5), (0.5, 0.5), (0, 0), (330, 104)), "Level %d" % level, 58),
        ui("TotalBack", rect((0, 0.5), (0, 0.5), (175, 0), (290, 104)), image("builtin:rounded", "#00000066", True)),
        ui("CoinIcon", rect((0, 0.5), (0, 0.5), (80, 0), (80, 80)), image("builtin:icon/coin", "#ffd25a")),
        # the number starts clear of the coin icon's right edge (120)
        text("Total", rect((0, 0.5), (0, 0.5), (227, 0), (170, 100)), "0", 58, align="MiddleLeft"),
        ui("CoinsBack", rect((1, 0.5), (1, 0.5), (-150, 0), (240, 104)), image("builtin:rounded", "#00000066", True)),
        text("Coins", rect((1, 0.5), (1, 0.5), (-150, 0), (240, 100)), "$0", 58, "#ffe27a"),
    ])
    start = ui("InGame", full, children=[
        ui("StartPrompt", full, image(None, "#ffffff00"), comp("Button", onPointerDown=[
            call("GameManager", "TapToPlay", "Tap"), call(root, "UiManager", "startGame")]), children=[
            ui("HintBack", rect((0.5, 0), (0.5, 0), (0, 360), (820, 150)), image("builtin:rounded", "#6a2a80a0", True)),
            text("Hint", rect((0.5, 0), (0.5, 0), (0, 360), (820, 150)), "Hold to run, let go to wait", 58),
            ui("Hand", rect((0.5, 0), (0.5, 0), (0, 560), (150, 150)), image("builtin:icon/hand", "#ffffff")),
            ui("TipBack", rect((0.5, 0), (0.5, 0), (0, 230), (760, 84)), image("builtin:rounded", "#6a2a8070", True)),
            text("Tip", rect((0.5, 0), (0.5, 0), (0, 230), (760, 84)), "Slide your finger to toss your hair", 40),
        ]),
        button("Shop", rect((1, 1), (1, 1), (-150, -300), (240, 110)), "Shop", "#ff5c8d",
               [call(root, "UiManager", "gooShopping")], label_size=50),
        button("DressRun", rect((0, 1), (0, 1), (190, -300), (320, 110)), "Dress run", "#8c5cd6",
               [call(root, "RunnerFormSwitch", "OpenDressRun")], label_size=46),
    ])
    win = ui("Win", full, image(None, dim), active=False, children=[
        ui("Card", rect((0.5, 0.5), (0.5, 0.5), (0, 60), (860, 900)), image("builtin:rounded", "#fff4ec", True), children=[
            text("Title", rect((0.5, 1), (0.5, 1), (0, -120), (800, 140)), "Level complete!", 84, "#8c3fa0"),
            text("Earned", rect((0.5, 1), (0.5, 1), (0, -280), (800, 90)), "Your hair reached", 50, "#a06ab4"),
            ui("CoinIcon", rect((0.5, 0.5), (0.5, 0.5), (-120, 30), (140, 140)), image("builtin:icon/coin", "#ffc83a")),
            # clear of the icon's right edge (-50), as the top bar's total
            text("Coins", rect((0.5, 0.5), (0.5, 0.5), (95, 30), (260, 160)), "0", 120, "#f0a020", "MiddleLeft"),
            button("Next", rect((0.5, 0), (0.5, 0), (0, 260), (560, 150)), "Next level", "#ff5c8d",
                   [call(root, "UiManager", "nextLevel")], icon="arrow_right"),
            button("Shop", rect((0.5, 0), (0.5, 0), (0, 90), (400, 120)), "Shop", "#8c5cd6",
                   [call(root, "UiManager", "gooShopping")], label_size=50),
        ]),
    ])
    lose = ui("Lose", full, image(None, dim), active=False, children=[
        ui("Card", rect((0.5, 0.5), (0.5, 0.5), (0, 60), (860, 820)), image("builtin:rounded", "#fff4ec", True), children=[
            text("Title", rect((0.5, 1), (0.5, 1), (0, -130), (800, 140)), "Oh no!", 96, "#8c3fa0"),
            text("Sub", rect((0.5, 1), (0.5, 1), (0, -270), (800, 90)), "Keep going from where you were?", 46, "#a06ab4"),
            button("Revive", rect((0.5, 0), (0.5, 0), (0, 300), (600, 150)), "Revive", "#3fb36b",
                   [call(root + "/Lose/Card/Revive", "ReviveAdRequest", "Show")], icon="play"),
            button("Retry", rect((0.5, 0), (0.5, 0), (0, 120), (440, 120)), "Try again", "#ff5c8d",
                   [call(root, "UiManager", "retryLevel")], icon="retry", label_size=50),
        ]),
    ])
    # the revive's request sits on its button
    lose["children"][0]["children"][2]["components"].append(comp("ReviveAdRequest"))
    return obj(root, components=[
        comp("Canvas", sortingOrder=10),
        comp("UiManager", inGamePanel=root + "/InGame", winPanel=root + "/Win", loosePanel=root + "/Lose",
             currentCollectedCoinText=root + "/TopBar/Coins", totalCollectedCoinText=root + "/TopBar/Total",
             currentCollectedCoinsText=root + "/Win/Card/Coins", startPos=root + "/Win/Card/Coins",
             firstLevelBuildIndex=FIRST_LEVEL_BUILD_INDEX),
        comp("RunnerFormSwitch", dressScene="Game", firstHairLevel=FIRST_LEVEL_BUILD_INDEX),
    ], children=[top_bar, start, win, lose])


# --- levels --------------------------------------------------------------------------------------

class Level:
    def __init__(self, number):
        self.number = number
        self.rand = random.Random(1000 + number)
        self.objects = []
        self.track = []     # (z0, z1) of solid track
        self.count = {}

    def name(self, kind):
        self.count[kind] = self.count.get(kind, 0) + 1
        return "%s %d" % (kind, self.count[kind])

    def add(self, o):
        self.objects.append(o)

    def track_piece(self, z0, z1):
        self.track.append((z0, z1))
        length = z1 - z0
        self.add(box(self.name("Track"), [0, -0.5, (z0 + z1) / 2], [2 * TRACK_HALF_WIDTH, 1, length],
                     "Materials/Hair/Track", layer="Ground"))
        for side in (-1, 1):
            self.add(box(self.name("Rail"), [side * (TRACK_HALF_WIDTH + 0.1), 0.08, (z0 + z1) / 2], [0.2, 0.36, length],
                         "Materials/Hair/Rail", collider=False))

    def pickup(self, z, moving=False):
        slot = self.rand.randrange(7)
        entry = {"prefab": "Prefabs/Hair/Grow%d" % slot, "name": self.name("Grow"),
                 "transform": {"position": [0, 0, round(z, 3)]}}
        if moving:
            start = self.rand.uniform(-1.5, 1.5)
            entry["transform"]["position"][0] = round(start, 3)
            entry["components"] = [comp("SawPathController", clamp=[-1.8, 1.8], speed=round(1.2 + 0.04 * self.number, 2))]
        self.add(entry)

    def saw(self, z, speed):
        x = self.rand.uniform(-TRACK_HALF_WIDTH + 0.4, TRACK_HALF_WIDTH - 0.4)
        self.add(obj(self.name("SawBeam"), children=[
            mesh("Beam", "box", "Materials/Hair/Arch", position=[0, 2.5, z], scale=[2 * TRACK_HALF_WIDTH + 0.6, 0.14, 0.2]),
            mesh("PostL", "box", "Materials/Hair/Arch", position=[-TRACK_HALF_WIDTH - 0.2, 1.25, z], scale=[0.16, 2.5, 0.16]),
            mesh("PostR", "box", "Materials/Hair/Arch", position=[TRACK_HALF_WIDTH + 0.2, 1.25, z], scale=[0.16, 2.5, 0.16])]))
        self.add({"prefab": "Prefabs/Hair/HairSaw", "name": self.name("Saw"),
                  "transform": {"position": [round(x, 3), 0, round(z, 3)]},
                  "overrides": [{"path": "", "component": "SawPathController", "fields": {"speed": round(speed, 2)}}]})

    def fail_volume(self, z0, z1, revive_z):
        """A volume below a gap that ends the run; its first child is where a revive puts her."""
        self.add(obj(self.name("Fall"), position=[0, -4, (z0 + z1) / 2], tag="Fail", components=[
            comp("BoxCollider", isTrigger=True, size=[30, 4, z1 - z0 + 6])], children=[
            obj("Revive", position=[0, 4.1, revive_z - (z0 + z1) / 2])]))

    def bridge_gap(self, z, speed):
        gap = 4.0
        self.fail_volume(z, z + gap, z - 2.5)
        x = self.rand.choice((-1, 1)) * self.rand.uniform(1.0, 3.0)
        width = 2.6
        self.add(obj(self.name("Bridge"), position=[round(x, 3), -0.25, z + gap / 2], layer="Ground", components=[
            comp("BoxCollider", size=[width, 0.5, gap + 0.2]),
            comp("SawPathController", clamp=[-3.2, 3.2], speed=round(speed, 2)),
        ], children=[mesh("Deck", "box", "Materials/Hair/Bridge", scale=[width, 0.5, gap + 0.2]),
                     mesh("StripeL", "box", "Materials/Hair/Rail", position=[-width / 2 + 0.06, 0.27, 0],
                          scale=[0.12, 0.06, gap + 0.2]),
                     mesh("StripeR", "box", "Materials/Hair/Rail", position=[width / 2 - 0.06, 0.27, 0],
                          scale=[0.12, 0.06, gap + 0.2])]))
        return z + gap

    def swing_gap(self, z):
        gap = 14.0
        land = z + gap + 4.0
        start = z - 1.0
        self.fail_volume(z, z + gap, z - 3.0)
        height = 5.6
        self.add(obj(self.name("Swing"), children=[
            obj("Trigger", position=[0, 1, z - 3.5], components=[
                comp("BoxCollider", isTrigger=True, size=[2 * TRACK_HALF_WIDTH, 2, 0.6]),
                comp("HairSwingTrigger", sitPoint="%s/Seat/Sit" % ("Swing %d" % self.count["Swing"]),
                     seat="%s/Seat" % ("Swing %d" % self.count["Swing"]))]),
            obj("Landing", position=[0, 0.02, land]),
            obj("Helper"),
            obj("Seat", position=[0, height, start], components=[
                comp("Rigidbody", isKinematic=True, useGravity=False),
                comp("SeatController", finish="%s/Landing" % ("Swing %d" % self.count["Swing"]),
                     _selfRigidbody="%s/Seat" % ("Swing %d" % self.count["Swing"]),
                     _objToSimulateRoattion="%s/Helper" % ("Swing %d" % self.count["Swing"]))],
                children=[
                    obj("Sit", position=[0, -4.45, 0]),
                    mesh("Trolley", "box", "Materials/Hair/SawHub", scale=[0.5, 0.3, 0.7]),
                    mesh("RopeL", "cylinder", "Materials/Hair/Rope", position=[-0.35, -1.8, 0], scale=[0.05, 1.8, 0.05]),
                    mesh("RopeR", "cylinder", "Materials/Hair/Rope", position=[0.35, -1.8, 0], scale=[0.05, 1.8, 0.05]),
                    mesh("Plank", "box", "Materials/Hair/Bridge", position=[0, -3.62, 0], scale=[0.9, 0.08, 0.42],
                         castsBlobShadow=True),
                ]),
            mesh("Cable", "box", "Materials/Hair/Rope", position=[0, height + 0.18, (start + land) / 2],
                 scale=[0.06, 0.06, land - start + 4]),
            mesh("TowerA", "cylinder", "Materials/Hair/Arch", position=[-1.2, height / 2, start - 2], scale=[0.22, height / 2 + 0.3, 0.22]),
            mesh("TowerB", "cylinder", "Materials/Hair/Arch", position=[-1.2, height / 2, land + 2], scale=[0.22, height / 2 + 0.3, 0.22]),
        ]))
        return z + gap

    def build(self):
        n = self.number
        d = (n - 1) / (LEVELS - 1)  # 0 at the first level, 1 at the last
        z = 14.0
        piece_start = -6.0
        # What the level holds grows steadily with its number; only the order is drawn.
        hazards = ["saw"] * (0 if n < 2 else 1 + round(6 * d))
        hazards += ["bridge"] * (0 if n < 3 else 1 + round(4 * d))
        hazards += ["swing"] * (0 if n < 4 else 1 + (n >= 14) + (n >= 24))
        hazards += ["moving"] * (0 if n < 6 else 1 + round(2 * d))
        self.rand.shuffle(hazards)
        grows = 4 + round(3 * d)
        plan = ["grow"]
        for k, hazard in enumerate(hazards):
            plan.append(hazard)
            if k % 2 == 1 or len(hazards) <= grows:
                plan.append("grow")
        while plan.count("grow") < grows:
            plan.append("grow")
        if plan[-1] != "grow":
            plan.append("grow")
        saw_speed = 1.2 + 2.8 * d
        saw_sections = plan.count("saw")
        doubled = max(0, round((d - 0.4) / 0.6 * saw_sections))  # past the first third, saws come in pairs
        saws_laid = 0
        for kind in plan:
            if kind == "grow":
                for k in range(3):
                    self.pickup(z + 3.0 * k)
                z += 12.0
            elif kind == "moving":
                for k in range(2):
                    self.pickup(z + 4.0 * k, moving=True)
                z += 11.0
            elif kind == "saw":
                count = 2 if saws_laid < doubled else 1
                saws_laid += 1
                for k in range(count):
                    self.saw(z + 4.5 * k, saw_speed * self.rand.uniform(0.85, 1.15))
                z += 6.0 + 4.5 * count
            elif kind in ("bridge", "swing"):
                self.track_piece(piece_start, z)
                z = (self.bridge_gap(z, 1.0 + 1.6 * d) if kind == "bridge" else self.swing_gap(z))
                piece_start = z
                # after a swing, room to land and run before what comes next
                z += 8.0 if kind == "bridge" else 16.0
        finish_z = z + 4.0
        self.track_piece(piece_start, finish_z + 12.0)
        fin = {"prefab": "Prefabs/Hair/Finish", "name": "Finish", "transform": {"position": [0, 0, finish_z]}}
        self.add(fin)
        self.finish_z = finish_z
        return self

    def scene(self):
        fz = self.finish_z
        eye = [1.6, 3.5, fz - 2.9]
        camera_point = obj("FinishCamera", position=eye, rotation=look_rotation(eye, [-0.1, 0.9, fz + 1.5]))
        objects = [
            obj("Main Camera", tag="MainCamera", position=[0, 4.6, -8.0], rotation=[20, 0, 0], components=[
                comp("Camera", fieldOfView=60, farClipPlane=260, clearFlags="Sky", skyTopColor="#7fb4f0",
                     skyBottomColor="#ffe3f2", fog=True, fogColor="#ffe3f2", fogStart=50, fogEnd=170),
                comp("CameraController", cameraOffset=[0, 4.6, -7.2], distance=0.8, _currentState="Follow")]),
            obj("Sun", rotation=[50, -30, 0], components=[comp("Light", intensity=0.85, ambientColor="#6a6084")]),
            obj("GameManager", components=[comp("GameManager"), comp("TapToPlay")]),
            obj("Vibration", components=[comp("VibrationManager")]),
            obj("Flow", components=[comp("HairLevelFlow", cameraPoint="FinishCamera")]),
            camera_point,
            obj("PlayerPoint", position=[0, 0.04, 0], components=[
                comp("PlayerPointController", characters=["Prefabs/Hair/HairGirl"])]),
            mesh("Sea", "plane", "Materials/Hair/Water", position=[0, -7, fz / 2], scale=[40, 1, fz / 10 + 12]),
        ] + self.objects + [level_ui(self.number)]
        return {"objects": objects}


# --- files ---------------------------------------------------------------------------------------

def materials():
    m = {"Track": "#f9dcea", "Rail": "#b07ad8", "Bridge": "#e8b27a", "Rope": "#8a5a3a", "Arch": "#ff7aa8",
         "SawSteel": "#a9b6c9", "SawHub": "#4a3f6b", "Gold": "#ffd25a", "Shine": "#ffffff", "Water": "#7cc6ec",
         "ZoneA": "#9ad7ff", "ZoneB": "#c6a8ff", "ZoneEdge": "#ffffff", "ZoneLit": "#ffd23a"}
    out = {"Materials/Hair/%s.json" % k: {"color": v, "lit": k not in ("Shine", "ZoneLit")} for k, v in m.items()}
    for i, c in enumerate(SLOT_COLOURS):
        out["Materials/Hair/Slot%d.json" % i] = {"color": c, "lit": True}
    return out


def controllers():
    def state(name, loop=True, clip=None):
        return {"name": name, "clip": clip or "Models/HairGirl#" + name, "loop": loop}
    moving = ["Idle", "Run", "Hang", "Swing"]
    t = [{"from": "Any", "to": "Fail", "duration": 0.15, "conditions": [{"trigger": "Fail"}]},
         {"from": "Fail", "to": "Idle", "duration": 0.3, "exitTime": 1.0, "conditions": [{"bool": "idle", "is": True}]}]
    wants = {
        "Swing": [{"bool": "Swing", "is": True}],
        "Hang": [{"bool": "Hang", "is": True}, {"bool": "Swing", "is": False}],
        "Run": [{"bool": "Run", "is": True}, {"bool": "Hang", "is": False}, {"bool": "Swing", "is": False}],
        "Idle": [{"bool": "Run", "is": False}, {"bool": "Hang", "is": False}, {"bool": "Swing", "is": False}],
    }
    fades = {"Swing": 0.25, "Hang": 0.2, "Run": 0.12, "Idle": 0.2}
    # Only from the moving states: after a fall she stays down until she is revived.
    for source in moving:
        for target in moving:
            if source != target:
                t.append({"from": source, "to": target, "duration": fades[target], "conditions": wants[target]})
    girl = {"parameters": [{"name": p, "type": "bool"} for p in ("Run", "Hang", "Swing", "idle")] +
                          [{"name": "Fail", "type": "trigger"}],
            "layers": [{"name": "Base", "defaultState": "Idle",
                        "states": [state(s) for s in moving] + [state("Fail", loop=False)], "transitions": t}]}
    piece = {"parameters": [], "layers": [{"name": "Base", "defaultState": "Wave",
                                           "states": [state("Wave", clip="Models/HairPiece#Wave")], "transitions": []}]}
    return {"Animations/HairGirl.controller.json": girl, "Animations/HairPiece.controller.json": piece}


def files():
    out = {"Prefabs/Hair/HairGirl.json": hair_girl(), "Prefabs/Hair/HairSaw.json": hair_saw(),
           "Prefabs/Hair/HairPiece.json": hair_piece(), "Prefabs/Hair/Finish.json": finish()}
    for slot in range(7):
        out["Prefabs/Hair/Grow%d.json" % slot] = grow_pickup(slot)
    for n in range(1, LEVELS + 1):
        out["Scenes/Hair/Hair%02d.json" % n] = Level(n).build().scene()
    out.update(materials())
    out.update(controllers())
    return out


def dump(data):
    return json.dumps(data, indent=1, ensure_ascii=False) + "\n"


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--assets", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets"))
    p.add_argument("--check", action="store_true", help="write nothing; exit 1 when a file would change")
    args = p.parse_args(argv)
    global FIRST_LEVEL_BUILD_INDEX
    try:
        with open(os.path.join(args.assets, "build.json"), encoding="utf-8") as f:
            FIRST_LEVEL_BUILD_INDEX = json.load(f)["scenes"].index("Scenes/Hair/Hair01.json")
    except (OSError, ValueError, KeyError, TypeError) as e:
        print("hair_levels: the build list must hold Scenes/Hair/Hair01.json: %s" % e, file=sys.stderr)
        return 2
    changed = []
    for rel, data in sorted(files().items()):
        path = os.path.join(args.assets, rel)
        text = dump(data)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        changed.append(rel)
        if not args.check:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if args.check:
        for rel in changed:
            print("hair_levels: %s differs from what the script writes" % rel)
        return 1 if changed else 0
    print("hair_levels: %d files written" % len(changed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
