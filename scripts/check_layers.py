#!/usr/bin/env python3
"""Checks the include graph against the house plan's layering.

  scripts/check_layers.py [ROOT]

Rules, each reported as FILE:LINE: what is wrong.
  - Arrows point down only: game -> prototype -> platform/* -> libraries.
  - A folder includes another folder only through its public header (platform/tween/tween.h);
    the tests of a folder see what the folder itself sees.
  - The folders of one layer never include each other in a circle; the ground floor
    (platform/core, platform/data) stands on nothing above it.
  - A library's headers are included only in its home folder (glm is everyone's).
  - A public header, and the headers of its own folder it pulls in, names no library:
    whoever includes it must not see one.
Exits 0 when the tree keeps every rule, 1 with the list when not.
"""
import os
import re
import sys
from fnmatch import fnmatch

# ---------------------------------------------------------------- the tables

# Layers from the ground up: a file includes only its own layer or the ones below.
LAYERS = {"platform": 1, "prototype": 2, "game": 3, "samples": 3, "app": 4, "tools": 4, "bench": 5, "tests": 5,
          "fuzz": 5}

# Folders that stand on nothing but what is named here (a folder under platform/ that
# reflection moves into joins the ground floor by a line of its own).
GROUND_FLOOR = {
    "platform/core": [],
    "platform/reflect": ["platform/core"],
    "platform/data": ["platform/core", "platform/reflect"],
}

# Public headers where the folder's name does not give them (platform/x -> platform/x/x.h).
PUBLIC_HEADERS = {
    "prototype/audio": ["prototype/audio/audio_layer.h"],
    "tools/soundgen": ["tools/soundgen/sounds.h"],  # the recipes, rendered again by the audio tests
    "tests/support": ["tests/support/support.h", "tests/support/glb_fixture.h"],
    "prototype": ["prototype/prototype.h"],  # the framework's type registration
    "tests/game": ["tests/game/runner_fixture.h"],  # the runner's small level, for the game's tests
    "samples": ["samples/samples.h"],
}

# Each library: the headers it is included by, the names that give it away in a
# public header, and the folders it lives in (a folder and everything under it).
# "*" is everywhere.
LIBRARIES = [
    {"name": "SDL2", "headers": ["SDL.h", "SDL_*.h", "SDL2/*"],
     "names": [r"\bSDL_\w+"], "homes": ["platform/window"]},
    {"name": "OpenGL", "headers": ["GL/*", "GLES*/*", "KHR/*", "epoxy/*"],
     "names": [r"\bGL(?:uint|int|enum|float|sizei|boolean|bitfield|char|void)\b"],
     "homes": ["platform/render"]},
    {"name": "Bullet", "headers": ["bt*.h", "BulletCollision/*", "BulletDynamics/*", "BulletSoftBody/*",
                                   "LinearMath/*"],
     "names": [r"\bbt[A-Z]\w*"], "homes": ["platform/physics"]},
    {"name": "OpenAL", "headers": ["AL/*"],
     "names": [r"\bALC?(?:uint|int|enum|float|boolean|sizei|device|context)\b"],
     "homes": ["platform/audio"]},
    {"name": "libsndfile", "headers": ["sndfile.h", "sndfile.hh"],
     "names": [r"\bSNDFILE\b", r"\bSF_INFO\b", r"\bsf_count_t\b", r"\bsf_(?:open|close|read\w*|write\w*)\b"],
     "homes": ["platform/audio"]},
    # The report reader of the tests parses the headless driver's JSON with it too.
    {"name": "nlohmann-json", "headers": ["nlohmann/*"],
     "names": [r"\bnlohmann\b"], "homes": ["platform/reflect", "tests/support"]},
    {"name": "spdlog", "headers": ["spdlog/*", "fmt/*"],
     "names": [r"\bspdlog\b"], "homes": ["platform/core"]},
    {"name": "SQLite", "headers": ["sqlite3.h", "sqlite3ext.h"],
     "names": [r"\bsqlite3\w*"], "homes": ["platform/core"]},
    {"name": "stb", "headers": ["stb_*.h", "stb/*"],
     "names": [r"\bstbtt_\w+", r"\bstbi_\w+"], "homes": ["platform/render"]},
    {"name": "tinygltf", "headers": ["tiny_gltf.h", "tinygltf/*"],
     "names": [r"\btinygltf\b"], "homes": ["platform/render"]},
    {"name": "glm", "headers": ["glm/*"], "names": [], "homes": ["*"]},
    {"name": "GoogleTest", "headers": ["gtest/*", "gmock/*"], "names": [], "homes": ["tests"]},
    {"name": "Google Benchmark", "headers": ["benchmark/*"], "names": [], "homes": ["bench"]},
    # libFuzzer is the compiler's (clang -fsanitize=fuzzer): the targets name it by its entry
    # point alone. Its header, should one be included, belongs to the fuzz folder.
    {"name": "libFuzzer", "headers": ["fuzzer/*"], "names": [r"\bLLVMFuzzer\w+"], "homes": ["fuzz"]},
]

# Includes that wait on a rewrite of their file under way: FILE -> the headers it may
# still include. The check prints them as notes, and says when one is no longer needed.
WAIVERS = {}

# Headers of the C and C++ libraries and the system; anything else in <> must be in LIBRARIES.
SYSTEM_HEADERS = {
    "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "limits.h", "locale.h", "math.h",
    "setjmp.h", "signal.h", "stdarg.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "string.h", "time.h",
    "wchar.h", "wctype.h", "unistd.h", "fcntl.h", "dlfcn.h", "poll.h", "pthread.h", "spawn.h", "dirent.h",
    "pwd.h", "glob.h", "termios.h", "sched.h", "semaphore.h", "syslog.h", "libgen.h", "execinfo.h",
}
SYSTEM_PREFIXES = ("sys/", "netinet/", "arpa/", "linux/", "bits/")

SOURCE_FOLDERS = ["platform", "prototype", "game", "app", "tools", "bench", "tests", "samples", "fuzz"]
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".cpp", ".cc", ".cxx")

# ---------------------------------------------------------------- reading sources


def strip(text):
    """Returns (code, bare) with the file's lines kept in place: in `code`, comments and
    literals are blanked but #include lines stay as written; in `bare`, those go too,
    leaving only the names the code uses."""
    code, bare = [], []
    i, n = 0, len(text)
    line_start = True

    def blank(s):
        return "".join(c if c == "\n" else " " for c in s)

    def put(code_text, bare_text):
        code.append(code_text)
        bare.append(bare_text)

    while i < n:
        c = text[i]
        if c == "#" and line_start and re.match(r"#[ \t]*include\b", text[i:i + 40]):
            j = text.find("\n", i)
            j = n if j < 0 else j
            put(text[i:j], blank(text[i:j]))
            i = j
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            put(blank(text[i:j]), blank(text[i:j]))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            put(blank(text[i:j]), blank(text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) \
                and re.match(r'R"([^()\\ ]{0,16})\(', text[i:i + 20]):
            delim = re.match(r'R"([^()\\ ]{0,16})\(', text[i:i + 20]).group(1)
            end = text.find(")" + delim + '"', i + len(delim) + 3)
            j = n if end < 0 else end + len(delim) + 2
            put(blank(text[i:j]), blank(text[i:j]))
            i = j
        elif c == "'" and 0 < i < n - 2 and text[i - 1] in HEX and text[i + 1] in HEX and text[i + 2] != "'":
            put(c, c)  # a digit separator: 1'000'000
            i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            put(blank(text[i:j]), blank(text[i:j]))
            i = j
        else:
            put(c, c)
            i += 1
            if c == "\n":
                line_start = True
            elif not c.isspace():
                line_start = False
            continue
        line_start = False
    return "".join(code), "".join(bare)


HEX = set("0123456789abcdefABCDEF")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)


class Source:
    def __init__(self, root, rel):
        self.rel = rel
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            code, self.bare = strip(f.read())
        self.includes = []  # (line, quoted, written)
        for m in INCLUDE.finditer(code):
            self.includes.append((code.count("\n", 0, m.start()) + 1, m.group(1) == '"', m.group(2).strip()))


def find_sources(root):
    out = {}
    for top in SOURCE_FOLDERS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    out[rel] = Source(root, rel)
    return out


# ---------------------------------------------------------------- folders


def module_of(rel):
    """The folder a file belongs to: platform/audio, prototype/audio, game/train, game
    (files right under game/), tests/support, tests/platform/audio (a test folder), bench."""
    parts = rel.split("/")
    top = parts[0]
    if top == "tests":
        if len(parts) > 2 and parts[1] == "support":
            return "tests/support"
        return "/".join(parts[:-1])
    # The game is one library whose subsystems call each other through static events and
    # single instances; its files are held to no circles one by one (check_game_files).
    if top == "game":
        return "game"
    if top in ("platform", "prototype", "tools", "samples") and len(parts) > 2:
        return "/".join(parts[:2])
    return top


def tested_module(module):
    """The folder a test folder tests (tests/platform/audio -> platform/audio), or None."""
    if not module.startswith("tests/") or module == "tests/support":
        return None
    return module_of(module[len("tests/"):] + "/x")


def layer_of(module):
    return LAYERS.get(module.split("/")[0], 0)


def public_headers(module):
    if module in PUBLIC_HEADERS:
        return PUBLIC_HEADERS[module]
    if module.startswith(("platform/", "prototype/", "game/", "tools/")):
        return [module + "/" + module.split("/")[-1] + ".h"]
    if module == "game":
        return ["game/game.h"]
    return []


def seen_as(module):
    """The folders whose insides a file of `module` may see: its own, and for a test
    folder also the folder under test."""
    under_test = tested_module(module)
    return {module, under_test} if under_test else {module}


def in_home(modules, homes):
    for home in homes:
        if home == "*":
            return True
        for m in modules:
            if m == home or m.startswith(home + "/"):
                return True
    return False


def library_of(written):
    for lib in LIBRARIES:
        for pattern in lib["headers"]:
            if fnmatch(written, pattern):
                return lib
    return None


def is_system(written):
    if "." not in written.split("/")[-1]:
        return True  # <vector>, <filesystem>
    return written in SYSTEM_HEADERS or written.startswith(SYSTEM_PREFIXES)


# ---------------------------------------------------------------- the check


def check(root):
    sources = find_sources(root)
    problems, notes = [], []
    edges = {}  # (module, module) -> first (file, line)
    waived = set()

    def report(rel, line, text):
        problems.append((rel, line, text))

    for rel, src in sources.items():
        module = module_of(rel)
        sees = seen_as(module)
        here = os.path.dirname(rel)
        for line, quoted, written in src.includes:
            target = None
            if quoted:
                for candidate in (os.path.normpath(os.path.join(here, written)).replace(os.sep, "/"), written):
                    if candidate in sources:
                        target = candidate
                        break
            if target is None:
                lib = library_of(written)
                if lib:
                    if not in_home(sees, lib["homes"]):
                        report(rel, line, "includes %s (%s), whose home is %s"
                               % (written, lib["name"], " and ".join(lib["homes"])))
                elif quoted:
                    report(rel, line, 'includes "%s", which is neither in the tree nor a known library' % written)
                elif not is_system(written):
                    report(rel, line, "includes <%s>, a library the layering table does not know: "
                           "name its home in scripts/check_layers.py" % written)
                continue

            other = module_of(target)
            if rel in WAIVERS and target in WAIVERS[rel]:
                waived.add((rel, target))
                notes.append("%s:%d: includes %s (waived while the file is rewritten)" % (rel, line, target))
                continue
            if other in sees:
                continue
            if layer_of(other) > layer_of(module):
                report(rel, line, "includes %s: %s is a layer above %s" % (target, other, module))
                continue
            if target not in public_headers(other):
                public = " or ".join(public_headers(other)) or "nothing: it has no public header"
                report(rel, line, "includes %s, a private header of %s (include %s)" % (target, other, public))
                continue
            edges.setdefault((module, other), (rel, line))

    # The ground floor stands on nothing above it.
    for (a, b), (rel, line) in sorted(edges.items()):
        if a in GROUND_FLOOR and b not in GROUND_FLOOR[a]:
            report(rel, line, "%s is the ground floor and may not stand on %s" % (a, b))

    # No circles between folders.
    graph = {}
    for (a, b) in edges:
        if not a.startswith("tests") and a != "bench":
            graph.setdefault(a, set()).add(b)
    for cycle in find_cycles(graph):
        for a, b in zip(cycle, cycle[1:]):
            rel, line = edges[(a, b)]
            report(rel, line, "folders include each other in a circle: %s" % " -> ".join(cycle))

    # The game's files, a source and its header as one, include each other in no circle.
    units = {}
    for rel, src in sources.items():
        if not rel.startswith("game/"):
            continue
        here = os.path.dirname(rel)
        unit = os.path.splitext(rel)[0]
        for line, quoted, written in src.includes:
            target = os.path.normpath(os.path.join(here, written)).replace(os.sep, "/") if quoted else None
            if target not in sources:
                target = written if written in sources else None
            if target and target.startswith("game/") and os.path.splitext(target)[0] != unit:
                key = (unit, os.path.splitext(target)[0])
                units.setdefault(unit, set()).add(key[1])
                edges.setdefault(key, (rel, line))
    for cycle in find_cycles(units):
        for a, b in zip(cycle, cycle[1:]):
            rel, line = edges[(a, b)]
            report(rel, line, "game files include each other in a circle: %s" % " -> ".join(cycle))

    # Every folder of platform/ has its public header.
    for module in sorted({module_of(r) for r in sources if r.startswith("platform/")}):
        for header in public_headers(module):
            if header not in sources:
                report(module, 0, "has no public header %s" % header)

    # Public headers show no library.
    for module in sorted({module_of(r) for r in sources}):
        for header in public_headers(module):
            if header not in sources:
                continue
            for rel in surface(sources, header):
                for lib in LIBRARIES:
                    if lib["homes"] == ["*"]:
                        continue
                    for pattern in lib["names"]:
                        m = re.search(pattern, sources[rel].bare)
                        if m:
                            line = sources[rel].bare.count("\n", 0, m.start()) + 1
                            via = "" if rel == header else " (seen through %s)" % header
                            report(rel, line, "names %s's %s in a public header%s; keep it in the source files"
                                   % (lib["name"], m.group(0).strip(" ("), via))
                            break
                for line, quoted, written in sources[rel].includes:
                    lib = library_of(written)
                    if lib and lib["homes"] != ["*"] and not module.startswith(("tests", "bench")):
                        report(rel, line, "includes %s (%s) in a public header; whoever includes %s sees it"
                               % (written, lib["name"], header))

    for rel, targets in WAIVERS.items():
        for target in targets:
            if (rel, target) not in waived:
                notes.append("%s: the waiver for %s is no longer needed" % (rel, target))
    return problems, notes


def surface(sources, header):
    """The header and the headers of its own folder that it pulls in, transitively."""
    module = module_of(header)
    seen, todo = [], [header]
    while todo:
        rel = todo.pop()
        if rel in seen:
            continue
        seen.append(rel)
        here = os.path.dirname(rel)
        for _, quoted, written in sources[rel].includes:
            if not quoted:
                continue
            for candidate in (os.path.normpath(os.path.join(here, written)).replace(os.sep, "/"), written):
                if candidate in sources and module_of(candidate) == module:
                    todo.append(candidate)
                    break
    return seen


def find_cycles(graph):
    """Each circle once, as a list of folders starting and ending with the same one."""
    cycles, found = [], set()
    for start in sorted(graph):
        stack = [(start, [start])]
        while stack:
            node, path = stack.pop()
            for nxt in sorted(graph.get(node, ())):
                if nxt == start:
                    key = frozenset(path)
                    if key not in found:
                        found.add(key)
                        cycles.append(path + [start])
                elif nxt not in path and nxt > start:
                    stack.append((nxt, path + [nxt]))
    return cycles


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems, notes = check(root)
    for note in notes:
        print("note: " + note)
    for rel, line, text in sorted(problems):
        print("%s:%d: %s" % (rel, line, text) if line else "%s: %s" % (rel, text))
    if problems:
        print("layering: %d problem%s" % (len(problems), "" if len(problems) == 1 else "s"))
        return 1
    print("layering: the tree keeps the house plan's layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
