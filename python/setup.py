"""Builds the package ovixtrader with the project's CMake build: the
extension module, the library beside it, the codes module and the stubs.
Nothing is fetched: pybind11, setuptools and wheel are Debian's.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation --no-index ./python

The project's own build is reused when it matches (the same sources, built
for the same interpreter, of the same version): OVIX_BUILD_DIR names it
(default: build/ beside python/), and only its package target is brought up to
date. Else the library is built once more: OVIX_CMAKE_BUILD_DIR names the CMake
build folder to use (default: one under setuptools' build folder),
OVIX_BUILD_JOBS the number of compilers at once (default: one per
processor)."""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
VERSION = "1.23"

NO_WHEEL = """ovixtrader: pip needs the package 'wheel' for {python},
which does not have it ("invalid command 'bdist_wheel'"). Install with Debian's
interpreter, which has it once 'make deps' (or apt-get install python3-wheel)
has run:

    /usr/bin/python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation --no-index ./python

or install 'wheel' into {python} (the module is built for the interpreter that
runs pip, and Debian's pybind11 pairs with Debian's python3)."""


def cmake_cache(folder):
    """The entries of the folder's CMakeCache.txt, name to value; {} when
    there is none."""
    entries = {}
    try:
        with open(os.path.join(folder, "CMakeCache.txt"), encoding="utf-8",
                  errors="surrogateescape") as cache:
            for line in cache:
                name, _, value = line.rstrip("\n").partition("=")
                if value and not name.startswith(("#", "//")):
                    entries[name.partition(":")[0]] = value
    except OSError:
        pass
    return entries


def base_interpreter():
    """The interpreter behind this one (a virtual environment's base)."""
    return os.path.realpath(getattr(sys, "_base_executable", None) or sys.executable)


def build_mismatch(folder):
    """Why the CMake build in the folder cannot give this package, or None
    when it can."""
    cache = cmake_cache(folder)
    if not cache:
        return "no CMake build there"
    if os.path.realpath(cache.get("CMAKE_HOME_DIRECTORY", "")) != os.path.realpath(SOURCE):
        return "built from other sources (" + cache.get("CMAKE_HOME_DIRECTORY", "?") + ")"
    if cache.get("OVIX_PYTHON", "").upper() not in ("ON", "TRUE", "1", "YES"):
        return "built without the Python package (OVIX_PYTHON is off)"
    python = cache.get("OVIX_PYTHON_EXECUTABLE", "")
    if os.path.realpath(python) != base_interpreter():
        return "built for " + python + ", not " + base_interpreter()
    if not cache.get("CMAKE_PROJECT_VERSION", "").startswith(VERSION + "."):
        return "of version " + cache.get("CMAKE_PROJECT_VERSION", "?") + ", not " + VERSION
    return None


def run_build(build):
    subprocess.check_call([
        "cmake", "--build", build, "--target", "ovixtrader_package",
        "-j", os.environ.get("OVIX_BUILD_JOBS") or str(os.cpu_count() or 2)])


class CMakeBuild(build_ext):
    def run(self):
        build = self.reusable_build()
        if build is None:
            build = os.environ.get("OVIX_CMAKE_BUILD_DIR") or os.path.join(
                os.path.abspath(self.build_temp), "cmake")
            subprocess.check_call([
                "cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                "-DOVIX_BUILD_TESTS=OFF", "-DOVIX_PYTHON=ON",
                "-DOVIX_PYTHON_EXECUTABLE=" + sys.executable])
        run_build(build)
        package = os.path.join(build, "python", "ovixtrader")
        target = os.path.join(os.path.abspath(self.build_lib), "ovixtrader")
        os.makedirs(target, exist_ok=True)
        # What CMake wrote beside the package's Python sources: the module,
        # the library, the codes module and the stubs.
        for name in os.listdir(package):
            path = os.path.join(package, name)
            if os.path.isfile(path) and not os.path.exists(os.path.join(HERE, "ovixtrader", name)):
                shutil.copy2(path, target)

    @staticmethod
    def reusable_build():
        """The project's build to reuse, or None; an OVIX_BUILD_DIR that
        does not match is an error, since it was asked for."""
        if os.environ.get("OVIX_CMAKE_BUILD_DIR"):
            return None
        asked = os.environ.get("OVIX_BUILD_DIR")
        folder = os.path.abspath(asked or os.path.join(SOURCE, "build"))
        mismatch = build_mismatch(folder)
        if mismatch is not None and asked:
            sys.exit("ovixtrader: OVIX_BUILD_DIR=" + asked + " cannot be reused: " + mismatch)
        if mismatch is not None:
            print("ovixtrader: building the library once more; " + folder + ": " + mismatch)
            return None
        print("ovixtrader: reusing the build in " + folder)
        return folder


if __name__ == "__main__":
    # pip asks for the wheel (and, through its build backend, the metadata,
    # which setuptools makes with the wheel command too).
    if {"bdist_wheel", "dist_info", "editable_wheel"} & set(sys.argv):
        try:
            import wheel  # noqa: F401  (the command comes with it)
        except ImportError:
            sys.exit(NO_WHEEL.format(python=sys.executable))
    setup(
        name="ovixtrader",
        version=VERSION,
        description="The OVIX trader API from Python",
        packages=["ovixtrader"],
        package_data={"ovixtrader": ["py.typed"]},
        ext_modules=[Extension("ovixtrader._ovixtrader", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        python_requires=">=3.8",
        zip_safe=False,
    )
