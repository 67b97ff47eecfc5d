#!/usr/bin/env python3
"""The floors checker on small trees: each kind of refused include is found
at its line, and a sound tree passes."""
import pathlib
import shutil
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True  # leave no cache in the source tree
sys.path.insert(0, str(ROOT / "tools"))
import check_floors  # noqa: E402


class Tree:
    def __init__(self, files):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="floors-"))
        for name, text in files.items():
            path = self.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")

    def problems(self):
        return [(str(p), line, message) for p, line, message in check_floors.check(self.root)]

    def close(self):
        shutil.rmtree(self.root)


class CheckFloorsTest(unittest.TestCase):
    def run_tree(self, files):
        tree = Tree(files)
        try:
            return tree.problems()
        finally:
            tree.close()

    def test_downward_includes_pass(self):
        self.assertEqual(self.run_tree({
            "src/pm/nodes.h": '#include "lang/value.h"\n#include "base/status.h"\n#include "pm/pm.h"\n',
            "src/lsp/server.cpp": '#include <vector>\n#include "compile/compile.h"\n#include "lang/tokens.h"\n',
            "src/objtool/check.cpp": '#include "symtab/symtab.h"\n#include "pm/object.h"\n',
            "CMakeLists.txt": "# no LINK_INTERFACE_MULTIPLICITY here\nadd_library(x)\n",
        }), [])

    def test_each_refusal_at_its_line(self):
        cases = [
            ("src/pm/nodes.h", '#include "base/status.h"\n#include "eval/value.h"\n', 2, "runs upward"),
            ("src/symtab/symtab.cpp", '  #  include "symtab/x.h"\n#include "eval/evaluator.h"\n', 2, "runs upward"),
            ("src/describe/describe.h", '#include "dump/dump.h"\n', 1, "runs sideways"),
            ("src/rzlc/main.cpp", '#include "lsp/lsp.h"\n', 1, "runs sideways"),
            ("src/lsp/features.cpp", '#include "lang/tokens.h"\n#include "pm/nodes.h"\n', 2, "past the door"),
            ("src/gen/grammar.cpp", '#include "scanner/tokens.h"\n', 1, "past the door"),
            ("src/diag/errlog.cpp", '#include "nowhere/x.h"\n', 1, "no folder of src"),
            ("CMakeLists.txt", "add_library(a)\nset_target_properties(a PROPERTIES LINK_INTERFACE_MULTIPLICITY 3)\n", 2,
             "cycle"),
        ]
        for path, text, line, words in cases:
            with self.subTest(path=path):
                problems = self.run_tree({path: text})
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0][0].endswith(path), problems)
                self.assertEqual(problems[0][1], line)
                self.assertIn(words, problems[0][2])

    def test_a_door_header_that_leaks_the_scanner_is_refused(self):
        problems = self.run_tree({
            "src/compile/warnings.h": '#include "compile/compile.h"\n#include "compile/view.h"\n',
            "src/compile/compile.h": '#include "lang/tokens.h"\n',
            "src/compile/view.h": '#include "compile/warnings.h"\n#include "scanner/tokens.h"\n',
            "src/lsp/features.cpp": '#include "lang/letters.h"\n#include "compile/warnings.h"\n',
            "src/objtool/main.cpp": '#include "compile/warnings.h"\n',
            "src/compile/hints.cpp": '#include "compile/warnings.h"\n',
        })
        self.assertEqual(len(problems), 1, problems)
        path, line, message = problems[0]
        self.assertTrue(path.endswith("src/lsp/features.cpp"), problems)
        self.assertEqual(line, 2)
        self.assertIn("compile/warnings.h -> compile/view.h -> scanner/tokens.h", message)

    def test_a_folder_without_a_floor_is_refused(self):
        problems = self.run_tree({"src/attic/old.cpp": '#include "base/status.h"\n'})
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("has no floor", problems[0][2])

    def test_the_project_itself_stands_on_its_floors(self):
        problems = check_floors.check(ROOT)
        self.assertEqual(problems, [], "\n".join(f"{p}:{l}: {m}" for p, l, m in problems))


if __name__ == "__main__":
    unittest.main()
