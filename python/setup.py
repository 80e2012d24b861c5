"""Builds the package ovixtrader with the project's CMake build: the
extension module, the library beside it, the codes module and the stubs.
Nothing is fetched: pybind11, setuptools and wheel are Debian's.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation --no-index ./python

OVIX_CMAKE_BUILD_DIR names the CMake build folder to use (default: one under
setuptools' build folder), OVIX_BUILD_JOBS the number of compilers at once
(default: one per processor)."""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    def run(self):
        build = os.environ.get("OVIX_CMAKE_BUILD_DIR") or os.path.join(
            os.path.abspath(self.build_temp), "cmake")
        subprocess.check_call([
            "cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DOVIX_BUILD_TESTS=OFF", "-DOVIX_PYTHON=ON",
            "-DOVIX_PYTHON_EXECUTABLE=" + sys.executable])
        subprocess.check_call([
            "cmake", "--build", build, "--target", "ovixtrader_package",
            "-j", os.environ.get("OVIX_BUILD_JOBS") or str(os.cpu_count() or 2)])
        package = os.path.join(build, "python", "ovixtrader")
        target = os.path.join(os.path.abspath(self.build_lib), "ovixtrader")
        os.makedirs(target, exist_ok=True)
        # What CMake wrote beside the package's Python sources: the module,
        # the library, the codes module and the stubs.
        for name in os.listdir(package):
            path = os.path.join(package, name)
            if os.path.isfile(path) and not os.path.exists(os.path.join(HERE, "ovixtrader", name)):
                shutil.copy2(path, target)


setup(
    name="ovixtrader",
    version="1.23",
    description="The OVIX trader API from Python",
    packages=["ovixtrader"],
    package_data={"ovixtrader": ["py.typed"]},
    ext_modules=[Extension("ovixtrader._ovixtrader", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.8",
    zip_safe=False,
)
