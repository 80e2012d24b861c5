"""pip installs the package into a fresh virtual environment that sees
Debian's packages, without fetching anything, and it imports from there."""

import os
import subprocess
import sys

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


def test_pip_installs_into_a_fresh_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env["OVIX_CMAKE_BUILD_DIR"] = os.environ.get("OVIX_PIP_BUILD_DIR", str(tmp_path / "cmake"))
    env["OVIX_BUILD_JOBS"] = "4"
    install = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", SOURCE],
        capture_output=True, text=True, env=env, timeout=1200)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]
    check = subprocess.run(
        [str(venv / "bin" / "python"), "-c", CHECK, str(tmp_path) + "/"],
        capture_output=True, text=True, env=env, cwd=tmp_path, timeout=60)
    assert check.returncode == 0, check.stderr
    assert "1.23" in check.stdout
