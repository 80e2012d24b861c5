"""The life of a TraderApi in a Python process: Ctrl-C and a time-out in
join(), the interpreter's exit with threads in join(), os.fork(), the
garbage collector and a callback object that refers to its API object, and
SystemExit or KeyboardInterrupt raised in a callback."""

import gc
import os
import signal
import subprocess
import sys
import weakref

import pytest

import ovixtrader
from conftest import Recorder, wait_for

# A connected object; the rest of each script follows.
CONNECTED = """
import os, sys, threading, ovixtrader
up = threading.Event()
class Callback(ovixtrader.TraderCallback):
    def on_connection_up(self):
        up.set()
api = ovixtrader.TraderApi(sys.argv[2])
api.set_callback(Callback())
api.add_front(sys.argv[1])
api.init()
assert up.wait(10)
"""


def start_script(body, frontsim, tmp_path):
    return subprocess.Popen(
        [sys.executable, "-c", CONNECTED + body, frontsim.front, str(tmp_path) + "/"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def test_ctrl_c_ends_a_join_of_the_main_thread(frontsim, tmp_path):
    script = start_script('print("joining", flush=True)\napi.join()\n', frontsim, tmp_path)
    try:
        assert "joining\n" in iter(script.stdout.readline, "")
        script.send_signal(signal.SIGINT)
        _, stderr = script.communicate(timeout=20)
    finally:
        script.kill()
    assert script.returncode == -signal.SIGINT, stderr
    assert "KeyboardInterrupt" in stderr and "in <module>" in stderr
    # The package released the object at exit: the simulator saw it go.
    assert wait_for(lambda: frontsim.admin("sessions")["sessions"] == [])


@pytest.mark.parametrize("daemon", [True, False])
def test_exit_neither_aborts_nor_hangs_with_a_thread_in_join(frontsim, tmp_path, daemon):
    body = f"""
waiter = threading.Thread(target=lambda: print("join returned", api.join(), flush=True),
                          daemon={daemon})
waiter.start()
print("exiting", flush=True)
"""
    # The abort came in most runs, not all: a few runs in parallel.
    scripts = [start_script(body, frontsim, tmp_path / str(n)) for n in range(4)]
    for script in scripts:
        try:
            stdout, stderr = script.communicate(timeout=30)
        finally:
            script.kill()
        assert script.returncode == 0, stderr
        assert "terminate" not in stderr and "exiting" in stdout
        if not daemon:
            assert "join returned 0" in stdout


FORK = """
child = os.fork()
if child == 0:
    for call in (lambda: api.req_qry_order(ovixtrader.QryOrderField(), 1), api.join, api.init,
                 api.is_released):
        try:
            call()
        except RuntimeError as error:
            assert "parent process" in str(error), error
        else:
            raise AssertionError("an object of the parent was used in the child")
    with ovixtrader.TraderApi(sys.argv[2] + "child-") as own:  # its own objects work
        assert own.req_qry_order(ovixtrader.QryOrderField(), 1) == -1
    sys.exit(7)  # a normal exit, with the package's exit hooks
_, status = os.waitpid(child, 0)
print("child", os.waitstatus_to_exitcode(status), flush=True)
assert api.req_qry_order(ovixtrader.QryOrderField(), 1) == 0  # the parent's is untouched
"""


def test_a_fork_child_owns_no_object_of_its_parent_and_exits(frontsim, tmp_path):
    script = start_script(FORK, frontsim, tmp_path)
    try:
        stdout, stderr = script.communicate(timeout=30)
    finally:
        script.kill()
    assert script.returncode == 0, stderr
    assert "child 7" in stdout


class Owning(Recorder):
    """The natural pattern: the callback object keeps its API object."""

    def __init__(self, api):
        super().__init__()
        self.api = api


def test_a_cycle_through_the_callback_object_is_collected_and_ends_the_object(
        frontsim, tmp_path):
    api = ovixtrader.TraderApi(str(tmp_path) + "/")
    callback = Owning(api)
    api.set_callback(callback)
    api.add_front(frontsim.front)
    api.init()
    assert callback.wait("up") is not None
    gone = weakref.ref(api)
    del api, callback
    assert gone() is not None  # held by the cycle alone
    gc.collect()
    assert gone() is None
    assert wait_for(lambda: frontsim.admin("sessions")["sessions"] == [])


@pytest.mark.parametrize("exit_exception", [SystemExit(5), KeyboardInterrupt()])
def test_an_exit_raised_in_a_callback_reaches_join_once(frontsim, tmp_path, monkeypatch,
                                                        exit_exception):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)

    class Exiting(Recorder):
        def on_connection_up(self):
            self.add("up")
            raise exit_exception

        def on_rsp_qry_order(self, record, rsp_info, request_id, is_last):
            self.add("qry_order", request_id)
            raise SystemExit(6)  # a second one while the first is kept: reported

    callback = Exiting()
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        api.set_callback(callback)
        api.add_front(frontsim.front)
        api.init()
        assert callback.wait("up") is not None
        assert api.req_qry_order(ovixtrader.QryOrderField(BrokerID="0001"), 3) == 0
        assert wait_for(lambda: reported)  # the second, while the first is kept
        assert isinstance(reported[0].exc_value, SystemExit) and reported[0].exc_value.code == 6
        with pytest.raises(type(exit_exception)) as raised:
            api.join(timeout=20)
        assert raised.value is exit_exception
        assert raised.traceback[-1].name == "on_connection_up"
        assert api.join(timeout=0.1) == 1  # raised once


def test_join_gives_up_after_its_time_out(frontsim, tmp_path):
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        api.add_front(frontsim.front)
        assert api.join(timeout=5) == 1  # before init, at once
        api.init()
        assert api.join(timeout=0.2) == 1
        with pytest.raises(ValueError):
            api.join(timeout=float("nan"))
    assert api.join(timeout=0) == 0
