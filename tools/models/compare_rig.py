#!/usr/bin/env python3
"""Checks that a .glb can stand in for another under the same animator: the same joints in the same
order, the same clips with the same lengths, and the materials the game looks up by name.

    python3 tools/models/compare_rig.py REFERENCE.glb OTHER.glb [--materials Dress,...]

Plain Python, like inspect_glb.py (whose reader it uses). Exits 1 and says what differs.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inspect_glb as I  # noqa: E402


def rig_of(path):
    doc, _binary = I.read_glb(path)
    nodes = doc.get("nodes", [])
    skins = doc.get("skins", [])
    if len(skins) != 1:
        raise I.BadFile("%s: %d skins, expected one" % (path, len(skins)))
    joints = [nodes[j].get("name", "?") for j in skins[0]["joints"]]
    clips = {}
    for a in doc.get("animations", []):
        end = 0.0
        for sampler in a["samplers"]:
            end = max(end, doc["accessors"][sampler["input"]].get("max", [0.0])[0])
        clips[a.get("name", "?")] = end
    materials = {m.get("name", "?") for m in doc.get("materials", [])}
    return joints, clips, materials


def compare(ref, other, materials):
    rj, rc, _rm = rig_of(ref)
    oj, oc, om = rig_of(other)
    problems = []
    if rj != oj:
        missing = [j for j in rj if j not in oj]
        extra = [j for j in oj if j not in rj]
        if missing or extra:
            problems.append("joints differ: missing %s, extra %s" % (missing or "none", extra or "none"))
        else:
            problems.append("joints in another order")
    for name in sorted(set(rc) | set(oc)):
        if name not in oc:
            problems.append("no clip %s" % name)
        elif name not in rc:
            problems.append("a clip %s the reference does not have" % name)
        elif abs(rc[name] - oc[name]) > 1e-3:
            problems.append("clip %s lasts %.3f s, the reference %.3f s" % (name, oc[name], rc[name]))
    problems += ["no material %s" % m for m in materials if m not in om]
    return problems


def main(argv):
    args = argv[1:]
    if len(args) < 2 or args[0].startswith("-") or args[1].startswith("-"):
        print("usage: compare_rig.py REFERENCE.glb OTHER.glb [--materials A,B]", file=sys.stderr)
        return 2
    materials = []
    if len(args) > 2:
        if args[2] != "--materials" or len(args) != 4:
            print("compare_rig: bad options %s" % " ".join(args[2:]), file=sys.stderr)
            return 2
        materials = [m for m in args[3].split(",") if m]
    try:
        problems = compare(args[0], args[1], materials)
    except I.BadFile as e:
        print("compare_rig: %s" % e, file=sys.stderr)
        return 1
    except (KeyError, IndexError, TypeError) as e:
        print("compare_rig: malformed glTF (%s)" % e, file=sys.stderr)
        return 1
    for p in problems:
        print("compare_rig: %s: %s" % (os.path.basename(args[1]), p), file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
