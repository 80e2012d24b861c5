"""pip installs the package into a fresh virtual environment that sees
Debian's packages, without fetching anything, and it imports from there: from
a CMake build of its own, or from the project's build when that matches; and
without 'wheel' it says how to install."""

import os
import runpy
import subprocess
import sys

import pytest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

CHECK = """
import os, sys, ovixtrader, ovixtrader.aio
assert ovixtrader.__file__.startswith(sys.prefix), ovixtrader.__file__
package = os.path.dirname(ovixtrader.__file__)
assert {"__init__.pyi", "aio.pyi", "codes.py", "py.typed"} <= set(os.listdir(package))
with ovixtrader.TraderApi(sys.argv[1]) as api:
    assert api.req_qry_order(ovixtrader.QryOrderField(), 1) == -1
print(ovixtrader.get_version()[0])
"""


def pip_install(tmp_path, **settings):
    """pip's output, once the package is installed into a fresh virtual
    environment and imports from there."""
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {key: value for key, value in os.environ.items()
           if key not in ("PYTHONPATH", "OVIX_BUILD_DIR", "OVIX_CMAKE_BUILD_DIR")}
    env.update(settings, OVIX_BUILD_JOBS="4")
    install = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "-v", "--no-build-isolation", "--no-index", SOURCE],
        capture_output=True, text=True, env=env, timeout=1200)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]
    check = subprocess.run(
        [str(venv / "bin" / "python"), "-c", CHECK, str(tmp_path) + "/"],
        capture_output=True, text=True, env=env, cwd=tmp_path, timeout=60)
    assert check.returncode == 0, check.stderr
    assert "1.23" in check.stdout
    return install.stdout + install.stderr


def test_pip_installs_into_a_fresh_virtual_environment(tmp_path):
    output = pip_install(tmp_path, OVIX_CMAKE_BUILD_DIR=os.environ.get(
        "OVIX_PIP_BUILD_DIR", str(tmp_path / "cmake")))
    assert "reusing" not in output


def test_pip_reuses_the_project_build_that_matches(tmp_path):
    build = os.environ["OVIX_PROJECT_BUILD_DIR"]
    output = pip_install(tmp_path, OVIX_BUILD_DIR=build)
    assert "ovixtrader: reusing the build in " + build in output


SETUP = runpy.run_path(os.path.join(SOURCE, "setup.py"), run_name="ovixtrader_setup")


@pytest.mark.parametrize(
    "change, reason",
    [
        ({}, None),
        ({"CMAKE_HOME_DIRECTORY:INTERNAL": "/elsewhere"}, "other sources"),
        ({"OVIX_PYTHON:BOOL": "OFF"}, "without the Python package"),
        ({"OVIX_PYTHON_EXECUTABLE:FILEPATH": "/opt/other/python3"}, "built for /opt/other/python3"),
        ({"CMAKE_PROJECT_VERSION:STATIC": "1.24.0"}, "of version 1.24.0"),
    ],
    ids=["matching", "other-sources", "no-python", "other-interpreter", "other-version"])
def test_a_build_is_reused_only_when_it_matches(tmp_path, change, reason):
    entries = {
        "CMAKE_HOME_DIRECTORY:INTERNAL": SETUP["SOURCE"],
        "OVIX_PYTHON:BOOL": "ON",
        "OVIX_PYTHON_EXECUTABLE:FILEPATH": SETUP["base_interpreter"](),
        "CMAKE_PROJECT_VERSION:STATIC": "1.23.0",
    }
    entries.update(change)
    (tmp_path / "CMakeCache.txt").write_text(
        "// a comment\n" + "".join(f"{name}={value}\n" for name, value in entries.items()))
    mismatch = SETUP["build_mismatch"](str(tmp_path))
    assert mismatch is None if reason is None else reason in mismatch
    assert SETUP["build_mismatch"](str(tmp_path / "none")) == "no CMake build there"


@pytest.mark.parametrize("command", ["bdist_wheel", "dist_info"])
def test_without_wheel_the_error_names_the_fix(command):
    # The interpreter runs setup.py as pip (or its build backend, for the
    # metadata) does, with the wheel package hidden.
    hidden = ("import sys, runpy; sys.modules['wheel'] = None; "
              f"sys.argv = ['setup.py', '{command}']; runpy.run_path('setup.py', run_name='__main__')")
    done = subprocess.run([sys.executable, "-c", hidden], cwd=SOURCE, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode != 0
    assert "invalid command 'bdist_wheel'" in done.stderr
    assert "/usr/bin/python3 -m venv" in done.stderr and "python3-wheel" in done.stderr
