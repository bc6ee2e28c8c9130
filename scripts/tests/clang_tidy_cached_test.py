#!/usr/bin/env python3
"""scripts/clang-tidy-cached on a small project of its own: what it remembers
never hides a finding. A file is checked again when anything that decides
clang-tidy's result for it changes (the file, a header, a header newly
included by a header or found first on the include path, any of its
compile commands, a .clang-tidy file above it or above a header, tracked by
git or not), a file changed while it is checked leaves nothing remembered,
and a finding found once keeps failing until it is mended."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent.parent / "clang-tidy-cached"
# The clang-tidy the script runs unless told otherwise, as it finds it.
TIDY = shutil.which(os.environ.get("CLANG_TIDY") or "clang-tidy-22")

CONFIG = """Checks: '-*,readability-identifier-naming'
WarningsAsErrors: '*'
CheckOptions:
  - key: readability-identifier-naming.FunctionCase
    value: CamelCase
"""


class ClangTidyCached(unittest.TestCase):
    def setUp(self):
        self.assertIsNotNone(TIDY, "clang-tidy-22 (or $CLANG_TIDY) is missing: scripts/install-deps installs it")
        self.folder = tempfile.TemporaryDirectory()
        self.root = Path(self.folder.name).resolve()
        self.cache = self.root / "record"
        subprocess.run(["git", "init", "-q", str(self.root)], check=True)
        self.Write(".clang-tidy", CONFIG)
        self.Write("lib/a.hpp", "inline int Good() { return 1; }\n")
        self.Write("lib/b.hpp", "inline int Other() { return 2; }\n")
        self.Write("src/a.cpp", '#include "a.hpp"\nint Fine() { return Good(); }\n')
        self.Commands("")

    def Commands(self, *defines):
        """src/a.cpp built once with each of the defines given; lib/first,
        empty so far, is searched before lib."""
        entries = [
            {
                "directory": str(self.root / "build"),
                "file": str(self.root / "src/a.cpp"),
                "command": f"g++ -std=c++20 {define} -I{self.root}/lib/first -I{self.root}/lib -c {self.root}/src/a.cpp -o a{i}.o",
            }
            for i, define in enumerate(defines)
        ]
        self.Write("build/compile_commands.json", json.dumps(entries))

    def tearDown(self):
        self.folder.cleanup()

    def Write(self, name, text):
        """Writes a file dated a minute ago, as a file written well before
        it is checked: what is remembered goes by contents, not by dates."""
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
        past = time.time() - 60
        os.utime(path, (past, past))

    def Check(self, files=("src/a.cpp",), path=None):
        """(exit status, output) of a check of the files, with the
        clang-tidy of the folder given run in place of the real one."""
        env = dict(os.environ, TG_TIDY_CACHE=str(self.cache), CLANG_TIDY=TIDY)
        if path is not None:
            env["CLANG_TIDY"] = str(Path(path) / "clang-tidy")
        run = subprocess.run(
            [sys.executable, str(SCRIPT), "-p", "build", f"--header-filter=^{self.root}/lib/", *files],
            cwd=self.root,
            env=env,
            capture_output=True,
            text=True,
            check=False,
        )
        return run.returncode, run.stdout + run.stderr

    def assertPasses(self, remembered, files=("src/a.cpp",), path=None):
        status, output = self.Check(files, path)
        self.assertEqual(status, 0, output)
        count = len(files)
        self.assertIn(f"{count} checked before unchanged" if remembered else f"{count} checked now", output)

    def assertFinds(self, name):
        status, output = self.Check()
        self.assertEqual(status, 1, output)
        self.assertIn(f"invalid case style for function '{name}'", output)

    def WritingClangTidy(self, before=(), after=(), age=0):
        """A folder holding a clang-tidy that runs the real one between
        writing the files before and after: (name, text, or None to remove
        it), each dated that many seconds back. Files changed while they are
        checked."""
        folder = self.root / "writing"
        folder.mkdir()
        stand_in = folder / "clang-tidy"
        stand_in.write_text(
            f"""#!{sys.executable}
import os, subprocess, sys, time
def Write(files):
    for path, text in files:
        if text is None:
            os.remove(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            os.utime(path, (time.time() - {age}, time.time() - {age}))
checking = "--version" not in sys.argv
if checking:
    Write({[(str(self.root / name), text) for name, text in before]!r})
status = subprocess.run([{TIDY!r}] + sys.argv[1:]).returncode
if checking:
    Write({[(str(self.root / name), text) for name, text in after]!r})
sys.exit(status)
""",
            encoding="utf-8",
        )
        stand_in.chmod(0o755)
        return folder

    def testAFindingKeepsFailingUntilItIsMended(self):
        self.Write("src/a.cpp", '#include "a.hpp"\nint fine_not() { return Good(); }\n')
        self.assertFinds("fine_not")
        self.assertFinds("fine_not")
        self.Write("src/a.cpp", '#include "a.hpp"\nint Fine() { return Good(); }\n')
        self.assertPasses(remembered=False)
        self.assertPasses(remembered=True)

    def testAChangedHeaderIsCheckedAgain(self):
        self.assertPasses(remembered=False)
        self.Write("lib/a.hpp", "inline int good_not() { return 1; }\ninline int Good() { return 1; }\n")
        self.assertFinds("good_not")

    def testAHeaderNewlyIncludedByAHeaderIsFollowed(self):
        self.assertPasses(remembered=False)
        self.Write("lib/a.hpp", '#include "b.hpp"\ninline int Good() { return Other(); }\n')
        self.assertPasses(remembered=False)
        self.Write("lib/b.hpp", "inline int other_not() { return 2; }\ninline int Other() { return 2; }\n")
        self.assertFinds("other_not")

    def testAFileWrittenDuringTheCheckIsNotRemembered(self):
        # Dated now, or as old as a file copied in with its own date.
        for age in (0, 3600):
            with self.subTest(age=age):
                self.cache = self.root / f"record-{age}"
                self.Write("lib/a.hpp", "inline int Good() { return 1; }\n")
                dirty = "inline int good_not() { return 1; }\ninline int Good() { return 1; }\n"
                self.assertPasses(remembered=False, path=self.WritingClangTidy(after=[("lib/a.hpp", dirty)], age=age))
                shutil.rmtree(self.root / "writing")
                self.assertFinds("good_not")

    def testAHeaderFoundFirstOnlyWhileCheckedIsNotRemembered(self):
        self.Write("lib/a.hpp", "inline int good_not() { return 1; }\ninline int Good() { return 1; }\n")
        clean = [("lib/first/a.hpp", "inline int Good() { return 1; }\n")]
        (self.root / "lib/first").mkdir()
        self.assertPasses(remembered=False, path=self.WritingClangTidy(before=clean, after=[("lib/first/a.hpp", None)], age=3600))
        shutil.rmtree(self.root / "writing")
        self.assertFinds("good_not")

    def testAFileWithSeveralCommandsIsCheckedWithEach(self):
        self.Write("src/a.cpp", '#include "a.hpp"\n#ifdef MORE\nint more_not() { return 1; }\n#endif\nint Fine() { return Good(); }\n')
        self.Commands("", "")
        self.assertPasses(remembered=False)
        self.Commands("", "-DMORE")
        self.assertFinds("more_not")
        self.Commands("-DMORE", "")
        self.assertFinds("more_not")

    def testAHeaderFoundFirstOnTheIncludePathIsFollowed(self):
        self.assertPasses(remembered=False)
        self.Write("lib/first/a.hpp", "inline int good_not() { return 1; }\ninline int Good() { return 1; }\n")
        status, output = self.Check()
        self.assertEqual(status, 1, output)
        self.assertIn("lib/first/a.hpp:1:12: error: invalid case style for function 'good_not'", output)

    def testAConfigurationGitDoesNotKnowCounts(self):
        self.Write("src/.clang-tidy", "Checks: '-*,bugprone-*'\n")
        self.Write("src/a.cpp", '#include "a.hpp"\nint fine_not() { return Good(); }\n')
        self.assertPasses(remembered=False)
        self.Write("src/.clang-tidy", CONFIG)
        self.assertFinds("fine_not")

    def testAConfigurationBesideAHeaderCounts(self):
        # clang-tidy takes the checks for a header's findings from the
        # header's folder.
        self.Write("lib/.clang-tidy", "Checks: '-*,bugprone-*'\n")
        self.Write("lib/a.hpp", "inline int good_not() { return 1; }\ninline int Good() { return 1; }\n")
        self.assertPasses(remembered=False)
        self.assertPasses(remembered=True)
        (self.root / "lib/.clang-tidy").unlink()
        self.assertFinds("good_not")

    def Unit(self, alone=None):
        """src/a.cpp and src/b.cpp compiled as one unit, as the build makes
        them, and src/b.cpp on its own too with the flags given; the checks
        include the one that flags including a .cpp."""
        self.Write(".clang-tidy", CONFIG.replace("'-*,", "'-*,bugprone-suspicious-include,"))
        self.Write("src/b.cpp", "int Other() { return 2; }\n")
        self.Write("build/t.unity.cpp", '#include "../src/a.cpp"\n#include "../src/b.cpp"\n')
        entries = [
            {
                "directory": str(self.root / "build"),
                "file": str(self.root / "build/t.unity.cpp"),
                "command": f"g++ -std=c++20 -I{self.root}/lib -c {self.root}/build/t.unity.cpp -o t.o",
            }
        ]
        if alone is not None:
            entries.append(
                {
                    "directory": str(self.root / "build"),
                    "file": str(self.root / "src/b.cpp"),
                    "command": f"g++ -std=c++20 {alone} -c {self.root}/src/b.cpp -o b.o",
                }
            )
        self.Write("build/compile_commands.json", json.dumps(entries))

    def testAUnitIsCheckedWholeAndItsFindingsStayTheSources(self):
        self.Unit()
        self.assertPasses(remembered=False, files=["src/a.cpp", "src/b.cpp"])
        self.assertPasses(remembered=True, files=["src/a.cpp", "src/b.cpp"])
        self.Write("src/b.cpp", "int other_not() { return 2; }\n")
        status, output = self.Check(["src/a.cpp", "src/b.cpp"])
        self.assertEqual(status, 1, output)
        self.assertIn("/src/b.cpp:1:5: error: invalid case style for function 'other_not'", output)
        self.assertIn("1 with findings", output)
        # A source asked for without the rest of its unit is checked alone.
        status, output = self.Check(["src/b.cpp"])
        self.assertEqual(status, 1, output)
        self.assertIn("invalid case style for function 'other_not'", output)
        self.assertPasses(remembered=False, files=["src/a.cpp"])

    def testASourceOfAUnitBuiltOnItsOwnTooIsCheckedBothWays(self):
        self.Unit(alone="-DMORE")
        self.Write("src/b.cpp", "#ifdef MORE\nint more_not() { return 1; }\n#endif\nint Other() { return 2; }\n")
        for files in (["src/a.cpp", "src/b.cpp"], ["src/b.cpp"]):
            with self.subTest(files=files):
                status, output = self.Check(files)
                self.assertEqual(status, 1, output)
                self.assertIn("/src/b.cpp:2:5: error: invalid case style for function 'more_not'", output)

    def testAUnitWhoseSourceReadsAnotherConfigurationIsCheckedBySource(self):
        self.Unit()
        self.Write("src/.clang-tidy", CONFIG)
        self.Write("src/b.cpp", "int other_not() { return 2; }\n")
        status, output = self.Check(["src/a.cpp", "src/b.cpp"])
        self.assertEqual(status, 1, output)
        self.assertIn("2 checked now", output)
        self.assertNotIn("suspicious", output)

    def Library(self, sources):
        """The sources, {name in src: text}, built as one library is: each
        on its own with the same flags; a clang-tidy that counts its runs
        first on the path."""
        for name, text in sources.items():
            self.Write(f"src/{name}", text)
        entries = [
            {
                "directory": str(self.root / "build"),
                "file": str(self.root / "src" / name),
                "command": f"g++ -std=c++20 -I{self.root}/lib -c {self.root}/src/{name} -o {name}.o",
            }
            for name in sources
        ]
        self.Write("build/compile_commands.json", json.dumps(entries))
        folder = self.root / "counting"
        folder.mkdir(exist_ok=True)
        (folder / "clang-tidy").write_text(
            f"""#!{sys.executable}
import subprocess, sys
if "--version" not in sys.argv:
    with open({str(self.root / "runs")!r}, "a", encoding="utf-8") as runs:
        runs.write("run\\n")
sys.exit(subprocess.run([{TIDY!r}] + sys.argv[1:]).returncode)
""",
            encoding="utf-8",
        )
        (folder / "clang-tidy").chmod(0o755)
        return [f"src/{name}" for name in sources], folder

    def Runs(self):
        runs = self.root / "runs"
        count = len(runs.read_text(encoding="utf-8").splitlines()) if runs.exists() else 0
        runs.unlink(missing_ok=True)
        return count

    def testALibrarysSourcesAreCheckedTogetherAndEachFindingStaysItsSources(self):
        files, path = self.Library({"c.cpp": "int c_not() { return 1; }\n", "d.cpp": "int d_not() { return 2; }\n", "e.cpp": "int Fine() { return 3; }\n"})
        status, output = self.Check(files, path)
        self.assertEqual(status, 1, output)
        self.assertIn("/src/c.cpp:1:5: error: invalid case style for function 'c_not'", output)
        self.assertIn("/src/d.cpp:1:5: error: invalid case style for function 'd_not'", output)
        self.assertIn("2 with findings", output)
        self.assertEqual(self.Runs(), 1)
        self.Write("src/c.cpp", "int CFine() { return 1; }\n")
        self.Write("src/d.cpp", "int DFine() { return 2; }\n")
        self.assertPasses(remembered=False, files=files, path=path)
        self.assertPasses(remembered=True, files=files, path=path)
        self.assertEqual(self.Runs(), 1)

    def testSourcesWhoseLocalNamesClashAreCheckedApart(self):
        # d.cpp's kOne clashes with c.cpp's in one unit; f.cpp's Transform
        # makes the header e.cpp includes ambiguous there: the clash is
        # reported in the header, not in a source.
        self.Write("lib/t.hpp", "struct Transform;\ninline Transform* Made() { return nullptr; }\n")
        files, path = self.Library(
            {
                "c.cpp": "namespace { const int kOne = 1; }\nint CFine() { return kOne; }\n",
                "d.cpp": "namespace { const long kOne = 1; }\nint d_not() { return kOne; }\n",
                "f.cpp": "namespace { struct Transform { int x; }; }\nint FFine() { return Transform{1}.x; }\n",
                "e.cpp": '#include "t.hpp"\nint e_not() { return Made() == nullptr; }\n',
            }
        )
        status, output = self.Check(files, path)
        self.assertEqual(status, 1, output)
        self.assertIn("/src/d.cpp:2:5: error: invalid case style for function 'd_not'", output)
        self.assertIn("/src/e.cpp:2:5: error: invalid case style for function 'e_not'", output)
        self.assertIn("2 with findings", output)
        self.assertNotIn("clang-diagnostic-error", output)
        self.Write("src/d.cpp", "namespace { const long kOne = 1; }\nint DFine() { return kOne; }\n")
        self.Write("src/e.cpp", '#include "t.hpp"\nint EFine() { return Made() == nullptr; }\n')
        self.assertPasses(remembered=False, files=files, path=path)

    def testASourceThatDoesNotCompileIsNamedAlone(self):
        files, path = self.Library({"c.cpp": "int CFine() { return 1; }\n", "d.cpp": "int DFine() { return missing; }\n"})
        status, output = self.Check(files, path)
        self.assertEqual(status, 1, output)
        self.assertIn("/src/d.cpp:1:22: error: use of undeclared identifier 'missing'", output)
        self.assertIn("1 with findings", output)

    def testWithoutClangTidyNothingPasses(self):
        status, output = self.Check(path=self.root / "nowhere")
        self.assertEqual(status, 2, output)
        self.assertIn("nowhere/clang-tidy is missing", output)
        self.assertFalse(self.cache.exists() and any(self.cache.iterdir()), output)


if __name__ == "__main__":
    unittest.main()
