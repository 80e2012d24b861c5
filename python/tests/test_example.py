"""The sample strategy of examples/python runs against the simulator: its
order is accepted, not filled and cancelled."""

import os
import subprocess
import sys

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "python", "strategy.py")


def test_the_sample_strategy_runs(frontsim, tmp_path):
    run = subprocess.run(
        [sys.executable, EXAMPLE, frontsim.front, "0001", "u1", "sample-u1", "90001"],
        capture_output=True, text=True, cwd=tmp_path, timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "logged in, trading day 20270104" in run.stdout
    assert "account 90001: available" in run.stdout
    assert "not filled in time: cancel sent" in run.stdout
    assert "ended with status 5" in run.stdout
