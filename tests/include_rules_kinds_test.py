"""Shows the include-rules checker failing on each kind of layering fault: every test writes a small scratch tree
and manifest, adds exactly one fault, and compares what the checker reports (place and kind) with the fault.

usage: include_rules_kinds_test.py
"""
import os
import sys
import tempfile
import textwrap
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_rules_test as rules  # noqa: E402

# Four layers. core uses platform privately, so rooms (over shell, over core) must not reach platform's headers
# through it. Each file's lines are numbered from 1 as written here.
CLEAN_FILES = {
    "src/platform/platform.h": """\
        #pragma once
        #include <string>
        """,
    "src/platform/window.cpp": """\
        #include <SDL2/SDL.h>
        #include "platform/platform.h"
        """,
    "src/core/core.h": """\
        #pragma once
        #include <cstdint>
        namespace zt {
        class Value {
          int64_t bits_ = 0;
        };
        }  // namespace zt
        """,
    "README.md": """\
        # Scratch
        Layers, lowest first: `platform core shell rooms`.
        """,
    "src/core/clock.cpp": """\
        #include "core/core.h"
        #include "platform/platform.h"
        """,
    "src/shell/shell.h": """\
        #pragma once
        #include "core/core.h"
        namespace zt {
        class Value;
        class HookList {};
        }  // namespace zt
        """,
    "src/shell/hooks.cpp": """\
        #include "shell/shell.h"
        // The rooms call back through HookList; class CRoom is never named here.
        """,
    "src/rooms/rooms.h": """\
        #pragma once
        #include <vector>
        """,
    "src/rooms/room.h": """\
        #pragma once
        #include "shell/shell.h"
        namespace zt {
        class CRoom final : public HookList {
          int id_ = 0;
        };
        }  // namespace zt
        """,
    "src/rooms/room.cpp": """\
        #include "rooms/room.h"
        #include "rooms/rooms.h"
        #include "core/core.h"
        """,
}

CLEAN_MANIFEST = """\
    order platform core shell rooms
    public platform platform/platform.h
    public core core/core.h
    public shell shell/shell.h
    public rooms rooms/rooms.h
    dep core platform PRIVATE
    dep shell core PUBLIC
    dep rooms shell PRIVATE
    """


class IncludeRulesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="zt_include_rules_")
        self.root = self.scratch.name
        for path, text in CLEAN_FILES.items():
            self.write(path, text)
        self.manifest = CLEAN_MANIFEST

    def tearDown(self):
        self.scratch.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(textwrap.dedent(text))

    def append(self, path, text):
        with open(os.path.join(self.root, path), "a") as f:
            f.write(textwrap.dedent(text))

    def problems(self):
        manifest = os.path.join(self.root, "subsystems.txt")
        with open(manifest, "w") as f:
            f.write(textwrap.dedent(self.manifest))
        return rules.check(self.root, manifest, allowed={})

    def assertReports(self, expected):
        found = self.problems()
        self.assertEqual(sorted((p.where, p.kind) for p in found), sorted(expected),
                         "\n".join(str(p) for p in found))
        return found

    def test_clean_tree_passes(self):
        self.assertReports([])

    def test_upward_include(self):
        self.write("src/shell/room_hooks.cpp", """\
            #include "shell/shell.h"
            #include "rooms/rooms.h"
            """)
        self.assertReports([("src/shell/room_hooks.cpp:2", "upward-include")])

    def test_forward_declaration_of_a_higher_subsystems_type(self):
        self.append("src/shell/hooks.cpp", """\
            namespace zt {
            class CRoom;
            class RoomView {
              friend struct CRoom;
            };
            template <class T> class Value;
            }  // namespace zt
            namespace zt { enum class CRoom : int; }
            """)
        found = self.assertReports([("src/shell/hooks.cpp:4", "forward-declaration"),
                                    ("src/shell/hooks.cpp:6", "forward-declaration"),
                                    ("src/shell/hooks.cpp:10", "forward-declaration")])
        self.assertIn("CRoom ahead, a type of rooms", found[0].text)

    def test_dependency_cycle(self):
        self.manifest += "dep core rooms PRIVATE\n"
        found = self.assertReports([("CMake", "dependency-cycle"), ("CMake", "upward-dependency")])
        cycle = next(p for p in found if p.kind == "dependency-cycle")
        self.assertIn("core -> rooms -> shell -> core", cycle.text)

    def test_include_reached_only_through_a_private_dependency(self):
        self.append("src/rooms/room.cpp", '#include "platform/platform.h"\n')
        found = self.assertReports([("src/rooms/room.cpp:4", "private-dependency-path")])
        self.assertIn("through core's PRIVATE dependency on platform", found[0].text)
        # Either declaring the dependency or making core's PUBLIC gives rooms the headers.
        clean = self.manifest
        self.manifest = clean + "dep rooms platform PRIVATE\n"
        self.assertReports([])
        self.manifest = clean.replace("dep core platform PRIVATE", "dep core platform PUBLIC")
        self.assertReports([])

    def test_readme_quotes_another_layer_order(self):
        self.write("README.md", """\
            # Scratch
            Layers, lowest first: `platform core rooms shell`.
            """)
        self.assertReports([("README.md:2", "layer-order")])
        self.write("README.md", "# Scratch\n")
        self.assertReports([("README.md", "layer-order")])

    def test_sdl_outside_the_platform_layer(self):
        self.append("src/shell/hooks.cpp", "#include <SDL2/SDL.h>\n")
        self.assertReports([("src/shell/hooks.cpp:3", "platform-header")])


if __name__ == "__main__":
    unittest.main()
