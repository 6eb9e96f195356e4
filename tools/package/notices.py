#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the Windows programs from what their links took.

    notices.py --source DIR --build DIR [--check FILE] MAP...

Each MAP is a GNU ld map (-Wl,-Map) of one program. Every archive member and object file that a
link took is a linked input; so is every header that a linked object of the project's own was
compiled from (ninja's dependency log), which is how a header-only library shows. Each input
belongs to a component of COMPONENTS, or to the project itself; an input that belongs to neither
stops the run (exit 1) with its path, so a new library cannot ship without its notice. The
toolchain's folders hold libraries under other licences beside its runtime (a cross-built zlib in
the mingw-w64 sysroot, LGPL libquadmath beside libgcc), so there each file is credited on its own,
never a folder as a whole.

The licence texts are read at this moment from the fetched sources and from the installed
toolchain's own copyright files: nothing here is a licence typed in. Without --check the notices
go to standard output; with --check FILE the run fails unless FILE holds each component's section.
"""
import argparse
import functools
import os
import re
import subprocess
import sys


# name, the inputs it owns, the licence texts. An input is owned by ("path", pattern), a pattern
# over its absolute path, or by ("installed-by", packages), any file that one of those Debian
# packages installed. The licence texts: ("file", path) is the whole file, ("lines", path, first,
# stop) its lines from the one starting with `first` up to the one starting with `stop`, and
# ("package", path) the Debian copyright file of the package that installed `path`. {deps} is the
# fetched-sources folder.
GCC_FOLDER = "/usr/lib/gcc/i686-w64-mingw32/12-posix"
COMPONENTS = [
    ("whisper.cpp and ggml",
     [("path", r"/libwhisper_\w+\.a$|/_deps/whisper\.cpp/")],
     [("file", "{deps}/whisper.cpp/LICENSE")]),
    ("libcurl",
     [("path", r"/_curl/lib/libcurl[^/]*\.a$|/_curl/|/_deps/curl/")],
     [("file", "{deps}/curl/COPYING")]),
    ("QR Code generator",
     [("path", r"/libqrcodegen\.a$|/_deps/qrcodegen/")],
     [("lines", "{deps}/qrcodegen/Readme.markdown", "Copyright ", None)]),
    ("nlohmann/json",
     [("path", r"/_deps/json-include/")],
     [("package", "/usr/include/nlohmann/json.hpp")]),
    # Every file of these packages is under the copyright file quoted: the CRT, the import
    # libraries, winpthreads and their headers.
    ("mingw-w64 runtime, Windows import libraries and winpthreads",
     [("installed-by", ["mingw-w64-i686-dev", "mingw-w64-common"])],
     [("package", "/usr/i686-w64-mingw32/lib/libwinpthread.a")]),
    # Only the files under the exception quoted: libgcc, libstdc++ and GCC's own headers. The
    # folder's other libraries (libquadmath, libgomp, libssp, ...) and their headers have no
    # notice here.
    ("GCC runtime libraries (libgcc, libstdc++) under the GCC Runtime Library Exception",
     [("path", "^" + re.escape(GCC_FOLDER) + r"/(lib(gcc|gcc_eh|stdc\+\+|supc\+\+)\.a|crt(begin|end)\.o"
               r"|include/c\+\+/.+|include-fixed/(limits|syslimits)\.h|include/[a-z0-9_]+intrin\.h"
               r"|include/(cpuid|float|mm3dnow|mm_malloc|stdalign|stdarg|stdbool|stddef|stdint|iso646)\.h)$")],
     [("package-lines", GCC_FOLDER + "/libgcc.a", "GCC is Copyright", "The libbacktrace library"),
      ("package-lines", GCC_FOLDER + "/libgcc.a", "GCC RUNTIME LIBRARY EXCEPTION", "libquadmath/"),
      ("file", "/usr/share/common-licenses/GPL-3")]),
]

HEADER = """Third-party notices for Tallowick Mobile

tallowick.exe and the two speech engine builds inside it (whisper-avx2.exe, whisper-sse2.exe)
contain the software named below. Each section gives its licence text as its authors ship it.
"""


def linked_inputs(map_path, build):
    """Absolute paths of the archives whose members the link took and of the objects it loaded,
    with the members that belong to each archive."""
    members, objects = {}, set()
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Archive member included"):
                section = "archive"
            elif line.startswith(("Discarded input sections", "Memory Configuration")):
                section = None
            elif line.startswith("Linker script and memory map"):
                section = "script"
            elif section == "archive":
                # "archive(member)", then the file that referenced it: on the next line, or on
                # the same one after spaces when the first is short.
                match = re.match(r"^(\S+\.a)\((\S+)\)(\s|$)", line)
                if match:
                    archive = os.path.normpath(os.path.join(build, match.group(1)))
                    members.setdefault(archive, set()).add(match.group(2))
            elif section == "script" and line.startswith("LOAD "):
                path = line[5:].strip()
                if not path.endswith(".a"):
                    objects.add(os.path.normpath(os.path.join(build, path)))
    return members, objects


def dependency_log(build):
    """Object file (absolute) -> the headers and sources it was compiled from (ninja -t deps)."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], check=True, capture_output=True, text=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line.startswith(" "):
            current = os.path.normpath(os.path.join(build, line.split(":")[0]))
            deps[current] = []
        elif line.strip() and current:
            deps[current].append(os.path.normpath(os.path.join(build, line.strip())))
    return deps


def objects_of_member(archive, member, deps):
    """The project objects named `member` that the target building `archive` compiled."""
    target = re.sub(r"^lib|\.a$", "", os.path.basename(archive))
    folder = "/CMakeFiles/" + target + ".dir/"
    return [obj for obj in deps if folder in obj and obj.endswith("/" + member)]


@functools.lru_cache(maxsize=None)
def installed_files(package):
    listing = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True, text=True).stdout
    return frozenset(os.path.normpath(line) for line in listing.splitlines() if line.startswith("/"))


def owns(rule, path):
    kind, what = rule
    if kind == "path":
        return re.search(what, path) is not None
    return any(path in installed_files(package) for package in what)


def component_of(path, source, build, deps_folder):
    for name, rules, _ in COMPONENTS:
        if any(owns(rule, path) for rule in rules):
            return name
    own = path.startswith(source + os.sep) or path.startswith(build + os.sep)
    return "" if own and not path.startswith(deps_folder + os.sep) else None


def owning_package_copyright(path):
    owner = subprocess.run(["dpkg", "-S", path], check=True, capture_output=True, text=True).stdout
    package = owner.split(":")[0].strip()
    return os.path.join("/usr/share/doc", package, "copyright")


def read_lines(path, first, stop):
    with open(path, encoding="utf-8") as text:
        lines = text.read().splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(first)), None)
    if start is None:
        raise LookupError(f"{path}: no line starting with {first!r}")
    end = len(lines)
    if stop:
        end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith(stop)), None)
        if end is None:
            raise LookupError(f"{path}: no line starting with {stop!r} after {first!r}")
    return "\n".join(lines[start:end]).rstrip() + "\n"


def licence_text(spec, deps_folder):
    kind, path = spec[0], spec[1].format(deps=deps_folder)
    if kind.startswith("package"):
        path = owning_package_copyright(path)
    if kind.endswith("lines"):
        return read_lines(path, spec[2], spec[3])
    with open(path, encoding="utf-8") as text:
        return text.read().replace("\r", "").rstrip() + "\n"


def used_components(maps, source, build):
    deps_folder = os.path.join(source, "build", "_deps")
    deps = dependency_log(build)
    used, unknown = {}, set()

    def note(path, program):
        name = component_of(path, source, build, deps_folder)
        if name is None:
            unknown.add(path)
        elif name:
            used.setdefault(name, set()).add(program)
        return name

    for map_path in maps:
        program = os.path.splitext(os.path.basename(map_path))[0] + ".exe"
        members, objects = linked_inputs(map_path, build)
        own_objects = [obj for obj in objects if note(obj, program) == ""]
        for archive, names in members.items():
            if note(archive, program) == "":
                for member in names:
                    own_objects += objects_of_member(archive, member, deps)
        for obj in own_objects:
            for header in deps.get(obj, []):
                note(header, program)
    return used, unknown, deps_folder


def notices(used, deps_folder):
    parts = [HEADER]
    for name, _, specs in COMPONENTS:
        if name not in used:
            continue
        parts.append("\n" + "=" * 78 + "\n" + name + "\n(in " + ", ".join(sorted(used[name])) + ")\n" + "=" * 78 + "\n\n")
        parts.append("\n".join(licence_text(spec, deps_folder) for spec in specs))
    return "".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--check")
    parser.add_argument("maps", nargs="+")
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    used, unknown, deps_folder = used_components(args.maps, source, build)
    if unknown:
        for path in sorted(unknown):
            print(f"notices: no notice for linked input {path}", file=sys.stderr)
        return 1
    if args.check:
        with open(args.check, encoding="utf-8") as text:
            shipped = text.read().replace("\r\n", "\n")
        missing = [name for name in used if "\n" + name + "\n" not in shipped]
        for name in missing:
            print(f"notices: {args.check} lacks the section of {name}", file=sys.stderr)
        return 1 if missing else 0
    sys.stdout.write(notices(used, deps_folder).replace("\n", "\r\n"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
