#!/usr/bin/env python3
"""Prints what a .glb holds: nodes, skins and their joints, animations, meshes and materials.

    python3 tools/models/inspect_glb.py assets/Models/Girl.glb [--require-bones A,B,...] [--require-clips ...]
        [--require-materials ...] [--max-triangles N] [--max-influences 4]

Plain Python, no Blender: reads the JSON chunk and, for the counts, the binary one. Exits 1 with a
message when the file is not a glTF 2.0 binary or a --require/--max condition fails.
"""

import json
import struct
import sys

COMPONENT = {5120: ("b", 1), 5121: ("B", 1), 5122: ("h", 2), 5123: ("H", 2), 5125: ("I", 4), 5126: ("f", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


class BadFile(Exception):
    pass


def read_glb(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise BadFile("cannot read %s: %s" % (path, e.strerror))
    if len(data) < 20:
        raise BadFile("%s: too short for a glb" % path)
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    if magic != b"glTF":
        raise BadFile("%s: not a glb (magic %r)" % (path, magic))
    if version != 2:
        raise BadFile("%s: glTF version %d, expected 2" % (path, version))
    if length != len(data):
        raise BadFile("%s: header says %d bytes, file has %d" % (path, length, len(data)))
    offset, doc, binary = 12, None, b""
    while offset + 8 <= len(data):
        chunk_len, chunk_type = struct.unpack_from("<II", data, offset)
        body = data[offset + 8: offset + 8 + chunk_len]
        if len(body) != chunk_len:
            raise BadFile("%s: chunk at %d runs past the end" % (path, offset))
        if chunk_type == 0x4E4F534A:
            try:
                doc = json.loads(body.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as e:
                raise BadFile("%s: JSON chunk does not parse: %s" % (path, e))
        elif chunk_type == 0x004E4942:
            binary = body
        offset += 8 + chunk_len
    if doc is None:
        raise BadFile("%s: no JSON chunk" % path)
    return doc, binary


def accessor_values(doc, binary, index):
    acc = doc["accessors"][index]
    fmt, size = COMPONENT[acc["componentType"]]
    width = WIDTH[acc["type"]]
    view = doc["bufferViews"][acc["bufferView"]]
    stride = view.get("byteStride", size * width)
    start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
    out = []
    for i in range(acc["count"]):
        at = start + i * stride
        out.append(struct.unpack_from("<%d%s" % (width, fmt), binary, at))
    return out


def summarise(doc, binary):
    nodes = doc.get("nodes", [])
    lines = []
    lines.append("asset: %s" % doc.get("asset", {}).get("generator", "?"))
    lines.append("nodes: %d" % len(nodes))
    for i, n in enumerate(nodes):
        what = []
        if "mesh" in n:
            what.append("mesh %d" % n["mesh"])
        if "skin" in n:
            what.append("skin %d" % n["skin"])
        if "camera" in n:
            what.append("camera")
        if "extensions" in n:
            what.append("ext " + ",".join(n["extensions"]))
        t = n.get("translation")
        lines.append("  [%d] %s%s%s" % (i, n.get("name", "?"), (" (" + ", ".join(what) + ")") if what else "",
                                        (" at (%.3f, %.3f, %.3f)" % tuple(t)) if t else ""))
    joints_all = set()
    for i, s in enumerate(doc.get("skins", [])):
        names = [nodes[j].get("name", "?") for j in s["joints"]]
        joints_all.update(names)
        lines.append("skin %d: %d joints: %s" % (i, len(names), ", ".join(names)))
    clips = {}
    for a in doc.get("animations", []):
        end = 0.0
        for sampler in a["samplers"]:
            acc = doc["accessors"][sampler["input"]]
            end = max(end, acc.get("max", [0.0])[0])
        clips[a.get("name", "?")] = end
        lines.append("animation %s: %.3f s, %d channels" % (a.get("name", "?"), end, len(a["channels"])))
    tris_total, max_infl = 0, 0
    materials = doc.get("materials", [])
    mat_names = set()
    for i, m in enumerate(doc.get("meshes", [])):
        for p in m["primitives"]:
            count = doc["accessors"][p["attributes"]["POSITION"]]["count"]
            mode = p.get("mode", 4)
            if "indices" in p:
                idx = doc["accessors"][p["indices"]]["count"]
            else:
                idx = count
            tris = idx // 3 if mode == 4 else 0
            tris_total += tris
            mname = materials[p["material"]].get("name", "?") if "material" in p else "(none)"
            mat_names.add(mname)
            colour = ""
            if "material" in p:
                # glTF leaves out a factor that is the default, white
                f = materials[p["material"]].get("pbrMetallicRoughness", {}).get("baseColorFactor",
                                                                                [1.0, 1.0, 1.0, 1.0])
                colour = " colour (%.3f, %.3f, %.3f)" % tuple(f[:3])
            attrs = sorted(p["attributes"])
            if binary and "WEIGHTS_0" in p["attributes"]:
                for w in accessor_values(doc, binary, p["attributes"]["WEIGHTS_0"]):
                    max_infl = max(max_infl, sum(1 for x in w if x > 0))
                if "WEIGHTS_1" in p["attributes"]:
                    max_infl = max(max_infl, 5)
            lines.append("mesh %d %s: %d vertices, %d triangles, material %s%s [%s]" % (
                i, m.get("name", "?"), count, tris, mname, colour, " ".join(attrs)))
    lines.append("total triangles: %d" % tris_total)
    if max_infl:
        lines.append("most weights on a vertex: %d" % max_infl)
    return lines, {"joints": joints_all, "clips": clips, "materials": mat_names, "triangles": tris_total,
                   "influences": max_infl, "cameras": len(doc.get("cameras", [])),
                   "lights": len(doc.get("extensions", {}).get("KHR_lights_punctual", {}).get("lights", []))}


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        print("usage: inspect_glb.py FILE.glb [--require-bones A,B] [--require-clips A,B] "
              "[--require-materials A,B] [--max-triangles N] [--max-influences N]", file=sys.stderr)
        return 2
    path, opts = args[0], {}
    rest = args[1:]
    while rest:
        key = rest.pop(0)
        if key not in ("--require-bones", "--require-clips", "--require-materials", "--max-triangles",
                       "--max-influences") or not rest:
            print("inspect_glb: bad option %s" % key, file=sys.stderr)
            return 2
        opts[key] = rest.pop(0)
    try:
        doc, binary = read_glb(path)
        lines, facts = summarise(doc, binary)
    except BadFile as e:
        print("inspect_glb: %s" % e, file=sys.stderr)
        return 1
    except (KeyError, IndexError, TypeError, struct.error) as e:
        print("inspect_glb: %s: malformed glTF (%s)" % (path, e), file=sys.stderr)
        return 1
    print("\n".join(lines))
    problems = []

    def names(key):
        return [n for n in opts[key].split(",") if n]

    if "--require-bones" in opts:
        problems += ["missing bone %s" % n for n in names("--require-bones") if n not in facts["joints"]]
    if "--require-clips" in opts:
        problems += ["missing clip %s" % n for n in names("--require-clips") if n not in facts["clips"]]
    if "--require-materials" in opts:
        problems += ["missing material %s" % n for n in names("--require-materials")
                     if n not in facts["materials"]]
    try:
        if "--max-triangles" in opts and facts["triangles"] > int(opts["--max-triangles"]):
            problems.append("%d triangles, more than %s" % (facts["triangles"], opts["--max-triangles"]))
        if "--max-influences" in opts and facts["influences"] > int(opts["--max-influences"]):
            problems.append("%d weights on a vertex, more than %s" % (facts["influences"],
                                                                      opts["--max-influences"]))
    except ValueError:
        print("inspect_glb: --max-triangles and --max-influences take whole numbers", file=sys.stderr)
        return 2
    if facts["cameras"] or facts["lights"]:
        problems.append("the file carries cameras or lights")
    for p in problems:
        print("inspect_glb: %s" % p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
