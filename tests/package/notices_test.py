#!/usr/bin/env python3
"""The notices step over hand-made linker maps and a small ninja build standing in for the real
one: the toolchain's runtime files are credited, a library or header that only shares a
toolchain folder with them is refused, and a member on ld's one-line form has its headers read.

    python3 tests/package/notices_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOTICES = os.path.join(ROOT, "tools", "package", "notices.py")
GCC = "/usr/lib/gcc/i686-w64-mingw32/12-posix"
# How ld names the sysroot's libraries, seen from GCC's folder.
SYSROOT_LIB = GCC + "/../../../../i686-w64-mingw32/lib/../lib"
ARCHIVE_SECTION = "Archive member included to satisfy reference by file (symbol)\n\n"
MINGW = "mingw-w64 runtime, Windows import libraries and winpthreads"
GCC_RUNTIME = "GCC runtime libraries (libgcc, libstdc++) under the GCC Runtime Library Exception"

# Objects of the fake build (target folder, object) and the headers each was compiled from.
OBJECTS = {
    ("core", "own.obj"): ["{src}/core/own.h", GCC + "/include/c++/vector", GCC + "/include/xmmintrin.h",
                          "/usr/share/mingw-w64/include/windows.h"],
    ("s", "a.obj"): ["{src}/core/own.h", "/opt/zlib/include/zlib.h"],
    ("maths", "q.obj"): [GCC + "/include/quadmath.h"],
}


def two_line(archive, member, by="main.obj (f)"):
    return f"{archive}({member})\n" + " " * 30 + by + "\n"


def one_line(archive, member, by="main.obj (f)"):
    first = f"{archive}({member})"
    assert len(first) < 29, "ld writes longer names on a line of their own"
    return first.ljust(30) + by + "\n"


def script_section(*loaded):
    return "\nLinker script and memory map\n\n" + "".join(f"LOAD {path}\n" for path in loaded)


class NoticesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.work.name, "src")
        cls.build = os.path.join(cls.source, "build", "windows")
        os.makedirs(cls.build)
        cls.make_dependency_log()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    @classmethod
    def make_dependency_log(cls):
        """Runs a ninja build whose rule writes each object's depfile, so that `ninja -t deps`
        answers as it does for the real build."""
        lines = ["rule cc\n  command = printf '%s\\n' \"$out: $headers\" > $out.d && touch $out\n"
                 "  depfile = $out.d\n  deps = gcc\n"]
        for (target, obj), headers in OBJECTS.items():
            listed = " ".join(h.format(src=cls.source) for h in headers)
            lines.append(f"build CMakeFiles/{target}.dir/{obj}: cc\n  headers = {listed}\n")
        with open(os.path.join(cls.build, "build.ninja"), "w") as out:
            out.write("".join(lines))
        subprocess.run(["ninja", "-C", cls.build], check=True, capture_output=True)

    def notices(self, map_text, *options):
        map_path = os.path.join(self.work.name, "program.map")
        with open(map_path, "w") as out:
            out.write(map_text)
        return subprocess.run([sys.executable, NOTICES, "--source", self.source, "--build", self.build,
                               *options, map_path], capture_output=True, text=True)

    def test_runtime_files_are_credited(self):
        runtime = ARCHIVE_SECTION + "".join([
            one_line("libcore.a", "own.obj"),
            two_line(GCC + "/libgcc.a", "_chkstk.o"),
            two_line(GCC + "/libgcc_eh.a", "unwind-dw2.o"),
            two_line(GCC + "/libstdc++.a", "string-inst.o"),
            two_line(SYSROOT_LIB + "/libmingwex.a", "lib32_libmingwex_a-mingw_vfprintf.o"),
            two_line(SYSROOT_LIB + "/libkernel32.a", "dkcks00042.o"),
            two_line(SYSROOT_LIB + "/libwinpthread.a", "libwinpthread_la-thread.o"),
        ]) + script_section(SYSROOT_LIB + "/crt2u.o", GCC + "/crtbegin.o", "CMakeFiles/main.dir/main.obj")
        run = self.notices(runtime)
        self.assertEqual(run.returncode, 0, run.stderr)
        text = run.stdout.replace("\r\n", "\n")
        for name in (MINGW, GCC_RUNTIME):
            self.assertIn("\n" + name + "\n(in program.exe)\n", text)
        self.assertIn("GCC RUNTIME LIBRARY EXCEPTION", text)

    def test_inputs_without_a_notice_are_refused(self):
        cases = [
            ("zlib in the mingw-w64 sysroot",
             two_line(SYSROOT_LIB + "/libz.a", "inflate.o"), "/usr/i686-w64-mingw32/lib/libz.a"),
            ("libquadmath in GCC's folder", two_line(GCC + "/libquadmath.a", "sqrtq.o"), GCC + "/libquadmath.a"),
            ("libgomp in GCC's folder", two_line(GCC + "/libgomp.a", "team.o"), GCC + "/libgomp.a"),
            ("a header of libquadmath in GCC's folder", two_line("libmaths.a", "q.obj"), GCC + "/include/quadmath.h"),
            ("a header of a member on the one-line form", one_line("libs.a", "a.obj"), "/opt/zlib/include/zlib.h"),
            ("an object of the sysroot that no package installed",
             script_section(SYSROOT_LIB + "/zlib1.o"), "/usr/i686-w64-mingw32/lib/zlib1.o"),
        ]
        for case, linked, refused in cases:
            with self.subTest(case):
                map_text = linked if linked.startswith("\n") else ARCHIVE_SECTION + linked
                run = self.notices(map_text)
                self.assertEqual(run.returncode, 1, run.stdout[:200])
                self.assertIn(f"no notice for linked input {refused}\n", run.stderr)


if __name__ == "__main__":
    unittest.main()
