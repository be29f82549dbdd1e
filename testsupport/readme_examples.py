#!/usr/bin/env python3
"""Compiles and runs the C++ examples of the README against the installed libraries.

Installs a build into a fresh prefix, writes every ```cpp block of README.md
into a small CMake project that finds the libraries through their CMake
packages, builds all of them in one build (in parallel, each with
-Wall -Wextra -Werror), and runs each example that has a main() with no
standard input, no LD_LIBRARY_PATH and a scratch directory as its working
directory and HOME. An example must exit with status 0; where the README says
what it prints (a line ending in "prints:" after the block, then a fenced
block), its standard output must be that block.

A block that is not meant to compile alone has the line <!-- fragment -->
before it and is skipped.

  readme_examples.py --readme README.md --build-dir build --work-dir DIR --cxx g++
                     [--flags "-fsanitize=..."] [--generator Ninja]
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

LIBRARIES = ["kiln", "safehold", "wayname", "pelorin", "tagsmith", "skelder", "kilnpack",
             "numerus", "quorwell"]
FRAGMENT = "<!-- fragment -->"
RUN_TIMEOUT_S = 120
MAX_BUILD_LINES = 200


class Example:
    readme = "README.md"

    def __init__(self, line, section, code, fragment):
        self.line = line            # line of the opening fence, from 1
        self.section = section      # the heading above it
        self.code = code
        self.fragment = fragment
        self.expected = None        # the output the README shows, if any
        self.name = "readme_line%d" % line

    def where(self):
        return "%s:%d (%s)" % (Example.readme, self.line, self.section)

    def has_main(self):
        return re.search(r"\bint\s+main\s*\(", self.code) is not None


def fence(line):
    """The info string of a fence line, or None when the line is no fence."""
    m = re.match(r"^\s*```\s*(\S*)\s*$", line)
    return m.group(1) if m else None


def read_block(lines, i):
    """The body of the fenced block opening at lines[i] and the index after it."""
    body = []
    i += 1
    while i < len(lines) and fence(lines[i]) is None:
        body.append(lines[i])
        i += 1
    if i == len(lines):
        raise SystemExit("%s: a block is not closed" % Example.readme)
    return body, i + 1


def examples(text):
    lines = text.split("\n")
    out = []
    section = "top"
    i = 0
    while i < len(lines):
        line = lines[i]
        info = fence(line)
        if info is None:
            if line.startswith("#"):
                section = line.lstrip("#").strip()
            i += 1
            continue
        start = i
        body, i = read_block(lines, i)
        if info not in ("cpp", "c++"):
            continue
        before = [l for l in lines[:start] if l.strip()]
        ex = Example(start + 1, section, "\n".join(body) + "\n",
                     bool(before) and before[-1].strip() == FRAGMENT)
        # "... prints:" then a fenced block: the expected standard output.
        j = i
        while j < len(lines) and not lines[j].strip():
            j += 1
        if j < len(lines) and lines[j].rstrip().lower().endswith("prints:"):
            j += 1
            while j < len(lines) and not lines[j].strip():
                j += 1
            if j < len(lines) and fence(lines[j]) is not None:
                output, i = read_block(lines, j)
                ex.expected = "".join(l + "\n" for l in output)
        out.append(ex)
    return out


def project(exs, flags):
    text = ["cmake_minimum_required(VERSION 3.22)",
            "project(readme_examples LANGUAGES CXX)",
            "add_compile_options(-Wall -Wextra -Werror %s)" % " ".join(flags),
            "add_link_options(%s)" % " ".join(flags)]
    text += ["find_package(%s REQUIRED)" % lib for lib in LIBRARIES]
    for ex in exs:
        # A block without a main() is compiled, not linked.
        kind = "add_executable" if ex.has_main() else "add_library"
        text.append("%s(%s %s%s.cpp)" % (kind, ex.name, "" if ex.has_main() else "OBJECT ", ex.name))
        text.append("target_link_libraries(%s PRIVATE %s)" %
                    (ex.name, " ".join("Kiln::" + lib for lib in LIBRARIES)))
    return "\n".join(text) + "\n"


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def run_example(ex, exe, scratch):
    """A failure message, or None when the example did what the README says."""
    os.makedirs(scratch)
    env = dict(os.environ, HOME=scratch)
    env.pop("LD_LIBRARY_PATH", None)
    try:
        p = subprocess.run([exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, cwd=scratch, env=env, timeout=RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return "%s: still running after %d s" % (ex.where(), RUN_TIMEOUT_S)
    out = p.stdout.decode("utf-8", "replace")
    err = p.stderr.decode("utf-8", "replace")
    if p.returncode != 0:
        return "%s: exit status %d\n--- output:\n%s--- errors:\n%s" % (ex.where(), p.returncode,
                                                                        out, err)
    if ex.expected is not None and out != ex.expected:
        return "%s: printed\n%s--- where the README shows\n%s" % (ex.where(), out, ex.expected)
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--readme", required=True)
    ap.add_argument("--build-dir", required=True, help="the build to install")
    ap.add_argument("--work-dir", required=True, help="emptied, then used for everything")
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--flags", default="", help="compile and link flags, such as sanitizers")
    ap.add_argument("--generator", default="Ninja")
    ap.add_argument("--cmake", default="cmake")
    args = ap.parse_args()

    Example.readme = os.path.basename(args.readme)
    with open(args.readme, encoding="utf-8") as f:
        exs = examples(f.read())
    if not exs:
        sys.exit("%s: no C++ example found" % args.readme)
    whole = [ex for ex in exs if not ex.fragment]

    work = os.path.abspath(args.work_dir)
    shutil.rmtree(work, ignore_errors=True)
    prefix, src, build = (os.path.join(work, d) for d in ("prefix", "src", "build"))
    os.makedirs(src)
    p = run([args.cmake, "--install", args.build_dir, "--prefix", prefix])
    if p.returncode:
        sys.exit("installing %s failed:\n%s" % (args.build_dir, p.stdout))
    for ex in whole:
        with open(os.path.join(src, ex.name + ".cpp"), "w", encoding="utf-8") as f:
            f.write("// %s\n%s" % (ex.where(), ex.code))
    with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
        f.write(project(whole, args.flags.split()))

    p = run([args.cmake, "-S", src, "-B", build, "-G", args.generator,
             "-DCMAKE_CXX_COMPILER=" + args.cxx, "-DCMAKE_PREFIX_PATH=" + prefix,
             "-DCMAKE_BUILD_TYPE="])
    if p.returncode:
        sys.exit("configuring the examples failed:\n%s" % p.stdout)
    # Keep going past a failed example, so that one run names every failure.
    keep_going = ["--", "-k", "0"] if args.generator == "Ninja" else ["--", "-k"]
    built = run([args.cmake, "--build", build] + keep_going)

    failures = []
    programs = []
    for ex in whole:
        exe = os.path.join(build, ex.name)
        obj = os.path.join(build, "CMakeFiles", ex.name + ".dir", ex.name + ".cpp.o")
        if not os.path.exists(exe if ex.has_main() else obj):
            failures.append("%s: does not build" % ex.where())
        elif ex.has_main():
            programs.append((ex, exe))
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        results = pool.map(lambda pe: run_example(pe[0], pe[1], os.path.join(work, "run", pe[0].name)),
                           programs)
        failures += [r for r in results if r]

    if built.returncode:
        # The compiler's first errors; an example's first error is the one to mend.
        lines = built.stdout.splitlines()
        print("\n".join(lines[:MAX_BUILD_LINES]))
        if len(lines) > MAX_BUILD_LINES:
            print("... (%d more lines)" % (len(lines) - MAX_BUILD_LINES))
    for f in failures:
        print("FAILED: " + f)
    print("%d examples: %d programs run, %d compiled without a main, %d fragments skipped; "
          "%d failed" % (len(exs), len(programs), sum(not ex.has_main() for ex in whole),
                         len(exs) - len(whole), len(failures)))
    if failures or built.returncode:
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
