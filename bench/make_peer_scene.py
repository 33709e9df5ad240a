#!/usr/bin/env python3
"""Writes assets/Scenes/PeerRunner.json: the peer benchmark's level (bench/peer.sh), the
same layout as the reference runner scene it is timed beside: a 700-long track of two
boxes, the runner, a rope of 15 pinned spheres behind her, 60 pick-ups and 20 sliding
blades. Its pick-ups and the runner's volumes on the blades sit on a layer that meets only
the runner, as the reference scene's areas watch only for her. Run it again after changing the layout."""
import json
import math
import pathlib

TRACK_LEN, TRACK_TOP = 700.0, 0.5
LINKS, LINK_R, LINK_GAP, HITCH = 15, 0.15, 0.35, 0.6
PICKUPS, BLADES, BLADE_X, BLADE_SPEED = 60, 20, 2.5, 3.0
START_Z = 10.0
RUNNER_Y = TRACK_TOP + 1.0 + 0.05


def vec(*v):
    return [round(x, 4) for x in v]


def trigger(size):
    return {"type": "BoxCollider", "fields": {"isTrigger": True, "size": vec(*size)}}


def counter(kind, layers):
    return {"type": "PeerHitCounter", "fields": {"kind": kind, "from": layers}}


objects = [
    {"name": "Peer", "components": [{"type": "PeerRun", "fields": {
        "runner": "Runner", "cameraRig": "Camera", "rope": "Rope", "steps": 2000,
        "steerAmplitude": 2.0, "trackTop": TRACK_TOP}}]},
    # Two boxes of 350, as the reference scene has them.
    {"name": "Track", "layer": "Ground", "components": [
        {"type": "BoxCollider", "fields": {"center": vec(0, 0, TRACK_LEN * (k + 0.5) / 2),
                                           "size": vec(6, 1, TRACK_LEN / 2)}} for k in range(2)]},
    {"name": "Runner", "tag": "Player", "layer": "Player",
     "transform": {"position": vec(0, RUNNER_Y, START_Z)},
     "components": [
         {"type": "CharacterController", "fields": {"radius": 0.4, "height": 2.0, "skinWidth": 0.04}},
         {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False}},
         # A flat curve and a speed of 8 per second per unit of steering width close on the
         # target at 8 times the gap per second, as the reference runner steers.
         {"type": "CharacterMovement", "fields": {
             "_characterController": "Runner", "_selfRigidbody": "Runner",
             "_horizontalMoveCurve": [[0, 1], [1, 1]], "_shiftLimits": vec(-BLADE_X, BLADE_X),
             "_groundLayerMask": ["Ground"], "_horizontalMoveSpeed": 8.0 * 2 * BLADE_X,
             "_forwardMovespeed": 15.0, "_isCanMove": True}}]},
    {"name": "Camera", "transform": {"position": vec(0, RUNNER_Y + 6, START_Z - 8)},
     "components": [{"type": "Camera"},
                    {"type": "CameraController", "fields": {"_currentState": "Free",
                                                            "cameraOffset": vec(0, 6, -8)}}]},
]

# The first link hangs from a point low behind the runner, one link's length ahead of it.
HITCH_FIELDS = {"connectedBody": "Runner", "connectedAnchor": vec(0, TRACK_TOP + LINK_R + 0.02 - RUNNER_Y, -(HITCH - LINK_GAP))}
rope = {"name": "Rope", "children": []}
for i in range(LINKS):
    rope["children"].append({
        "name": f"Link{i}", "layer": "Rope",
        "transform": {"position": vec(0, TRACK_TOP + LINK_R + 0.02, START_Z - HITCH - LINK_GAP * i)},
        "components": [
            {"type": "SphereCollider", "fields": {"radius": LINK_R}},
            # Rolling links feel no friction; without some drag the rope whips off the track.
            {"type": "Rigidbody", "fields": {"mass": 1.0, "drag": 0.5, "angularDrag": 0.1}},
            {"type": "DistanceJoint", "fields": HITCH_FIELDS if i == 0 else {"connectedBody": f"Rope/Link{i - 1}"}}]})
objects.append(rope)

xs = [-1.5, 0.0, 1.5]
for i in range(PICKUPS):
    z = 20.0 + (600.0 - 20.0) * i / (PICKUPS - 1)
    objects.append({"name": f"PickUp{i}", "tag": "HairAdder", "layer": "PeerSensor",
                    "transform": {"position": vec(xs[i % 3], TRACK_TOP + 0.5, z)},
                    "components": [trigger((1, 1, 1)), {"type": "SegmentPickUp", "fields": {"playerLayerIndex": 9}},
                                   counter("PickUp", ["Player"])]})

for i in range(BLADES):
    x = -BLADE_X + math.fmod(i * 1.3, 2 * BLADE_X)
    # A saw path starts out along its parent's +x; blades that start the other way sit on
    # a mount turned half round, so their +x is the track's -x.
    backwards = i % 2 == 1
    blade = {"name": "Blade", "layer": "Cutter", "transform": {"position": vec(-x if backwards else x, 0, 0)},
             "components": [trigger((0.2, 1, 0.2)),
                            {"type": "SawPathController", "fields": {"clamp": vec(-BLADE_X, BLADE_X),
                                                                     "speed": BLADE_SPEED}},
                            counter("Blade", ["Rope"])],
             # The cutting layer never meets the runner; her own touch is counted on a second volume.
             "children": [{"name": "Guard", "layer": "PeerSensor",
                           "components": [trigger((0.2, 1, 0.2)), counter("Blade", ["Player"])]}]}
    objects.append({"name": f"BladeMount{i}",
                    "transform": {"position": vec(0, TRACK_TOP + 0.5, 30.0 + 30.0 * i),
                                  "rotation": vec(0, 180 if backwards else 0, 0)},
                    "children": [blade]})

out = pathlib.Path(__file__).resolve().parent.parent / "assets" / "Scenes" / "PeerRunner.json"
out.write_text(json.dumps({"objects": objects}, indent=1) + "\n")
print(f"wrote {out}")
