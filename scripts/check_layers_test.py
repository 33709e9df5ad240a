#!/usr/bin/env python3
"""The layering check on a copy of the real tree, with one line planted at a time."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import check_layers  # noqa: E402


class LayeringCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="hemline-layers-")
        for top in check_layers.SOURCE_FOLDERS:
            if os.path.isdir(os.path.join(ROOT, top)):
                shutil.copytree(os.path.join(ROOT, top), os.path.join(cls.tmp, top),
                                ignore=shutil.ignore_patterns("build", ".*"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def plant(self, rel, text):
        """Puts `text` on line 2 of `rel` in the copy until the test ends."""
        path = os.path.join(self.tmp, rel)
        with open(path) as f:
            before = f.read()
        first, rest = before.split("\n", 1)
        with open(path, "w") as f:
            f.write(first + "\n" + text + "\n" + rest)
        def restore():
            with open(path, "w") as f:
                f.write(before)
        self.addCleanup(restore)

    def problems(self):
        problems, _ = check_layers.check(self.tmp)
        return ["%s:%d: %s" % p for p in problems]

    def test_the_real_tree_keeps_the_layers(self):
        problems, _ = check_layers.check(ROOT)
        self.assertEqual(problems, [])
        self.assertEqual(self.problems(), [])

    def test_a_library_outside_its_home_fails_naming_the_file_and_line(self):
        self.plant("game/game.cpp", "#include <sqlite3.h>")
        run = subprocess.run([sys.executable, os.path.join(HERE, "check_layers.py"), self.tmp],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("game/game.cpp:2: includes sqlite3.h (SQLite), whose home is platform/core", run.stdout)

    def test_each_rule_names_the_line_that_breaks_it(self):
        cases = [
            ("game/game.cpp", '#include "platform/physics/physics_world.h"',
             "a private header of platform/physics (include platform/physics/physics.h)"),
            ("platform/ui/ui.h", '#include "platform/core/log.h"',
             "a private header of platform/core (include platform/core/core.h)"),
            ("platform/render/renderer.cpp", '#include "game/game.h"', "game is a layer above platform/render"),
            ("prototype/vibration/vibration.cpp", '#include "game/game.h"', "game is a layer above prototype/vibration"),
            ("platform/render/renderer.cpp", "#include <SDL.h>", "(SDL2), whose home is platform/window"),
            ("tools/soundgen/main.cpp", "#include <AL/al.h>", "(OpenAL), whose home is platform/audio"),
            ("platform/core/core.h", "struct sqlite3;", "names SQLite's sqlite3 in a public header"),
            ("platform/core/prefs.h", "class spdlog;", "names spdlog's spdlog in a public header (seen through"),
            ("platform/physics/physics.h", "#include <btBulletDynamicsCommon.h>",
             "(Bullet) in a public header; whoever includes platform/physics/physics.h sees it"),
            ("platform/tween/curve.cpp", '#include "platform/physics/physics.h"',
             "in a circle: platform/physics -> platform/tween -> platform/physics"),
            ("platform/data/build.cpp", '#include "platform/render/render.h"',
             "platform/data is the ground floor and may not stand on platform/render"),
            ("platform/data/build.cpp", "#include <yaml.h>", "a library the layering table does not know"),
            ("game/game.cpp", '#include "nowhere/thing.h"', "neither in the tree nor a known library"),
            ("game/flow/game_manager.cpp", '#include "game/character/character.h"',
             "game files include each other in a circle"),
            ("tests/platform/cloth/cloth_test.cpp", '#include "platform/physics/physics_world.h"',
             "a private header of platform/physics"),
            ("tests/prototype/audio/pool_test.cpp", '#include "tests/platform/audio/fixtures.h"',
             "a private header of tests/platform/audio"),
        ]
        for rel, line, words in cases:
            with self.subTest(rel=rel, line=line):
                self.plant(rel, line)
                found = self.problems()
                self.doCleanups()
                self.assertTrue(any(p.startswith(rel + ":2: ") and words in p for p in found), found)

    def test_what_the_rules_allow(self):
        cases = [
            ("tests/platform/physics/query_test.cpp", '#include "platform/physics/physics_world.h"'),
            ("tests/platform/physics/query_test.cpp", "#include <btBulletDynamicsCommon.h>"),
            ("platform/physics/rigidbody.cpp", "#include <BulletDynamics/Dynamics/btRigidBody.h>"),
            ("game/game.cpp", "#include <glm/gtx/norm.hpp>"),
            ("game/game.cpp", "// #include <sqlite3.h> is for platform/core"),
            ("game/game.cpp", 'const char* kText = R"(\n#include <sqlite3.h>\n)";'),
            ("platform/core/core.h", "// sqlite3 keeps the preferences, behind prefs.cpp"),
            ("platform/core/core.h", 'inline const char* kStore = "a sqlite3 file";'),
            ("bench/core_bench.cpp", '#include "alloc_counter.h"'),
        ]
        for rel, line in cases:
            with self.subTest(rel=rel, line=line):
                self.plant(rel, line)
                found = self.problems()
                self.doCleanups()
                self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
