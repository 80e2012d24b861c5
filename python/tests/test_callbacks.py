"""Callbacks from the worker thread: exceptions in them, release() while they
run and from inside one, requests from many threads, the GIL in blocking
calls."""

import faulthandler
import os
import subprocess
import sys
import threading

import pytest

import ovixtrader
from conftest import Recorder, wait_for


@pytest.fixture
def watchdog():
    # A hang (the GIL kept in a blocking call) ends the run with a traceback
    # instead of blocking it; the watchdog needs no GIL.
    faulthandler.dump_traceback_later(60, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


class Raising(Recorder):
    def on_rtn_order(self, record):
        self.add("order", record)
        raise ValueError("raised by the strategy for " + record.OrderSysID)


def test_an_exception_in_a_callback_is_reported_and_the_worker_goes_on(clients, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    client = clients.connected("u1", Raising())
    assert client.login() == 0
    assert client.callback.wait("login") is not None
    client.order(volume=1)
    client.order(volume=1)
    assert wait_for(lambda: len(client.callback.named("order")) >= 2)
    assert wait_for(lambda: len(reported) >= 2)
    assert isinstance(reported[0].exc_value, ValueError)
    assert "raised by the strategy" in str(reported[0].exc_value)
    assert reported[0].exc_traceback is not None
    assert reported[0].object == client.callback.on_rtn_order
    # The worker still runs callbacks after them.
    client.order(volume=1)
    assert client.callback.wait("rsp_order", lambda event: event[3] == client.next_request)


SCRIPT = """
import sys, threading, ovixtrader
done = threading.Event()
class Callback(ovixtrader.TraderCallback):
    def on_connection_up(self):
        api.req_user_login(ovixtrader.ReqUserLoginField(
            BrokerID="0001", UserID="u1", Password="sample-u1"), 1)
    def on_rsp_user_login(self, record, rsp_info, request_id, is_last):
        raise KeyError("from on_rsp_user_login")
    def on_rsp_qry_investor_account(self, record, rsp_info, request_id, is_last):
        done.set()
        raise SystemExit(3)  # kept for a join() that never comes: reported at the release
api = ovixtrader.TraderApi(sys.argv[2])
api.set_callback(Callback())
api.add_front(sys.argv[1])
api.init()
import time
while not done.is_set():
    api.req_qry_investor_account(ovixtrader.QryInvestorAccountField(BrokerID="0001"), 2)
    done.wait(0.2)
print("still running")
# No release: the package releases the object at exit.
"""


def test_by_default_the_traceback_is_printed_and_the_process_lives_on(frontsim, tmp_path):
    run = subprocess.run(
        [sys.executable, "-c", SCRIPT, frontsim.front, str(tmp_path) + "/"],
        capture_output=True, text=True, timeout=60, env=os.environ)
    assert run.returncode == 0, run.stderr
    assert "still running" in run.stdout
    assert "Traceback" in run.stderr and "KeyError: 'from on_rsp_user_login'" in run.stderr
    assert "SystemExit: 3" in run.stderr


def test_join_lets_callbacks_run_and_returns_once_a_callback_released(frontsim, tmp_path, watchdog):
    api = ovixtrader.TraderApi(str(tmp_path) + "/")
    after_release = []

    class Callback(ovixtrader.TraderCallback):
        released = False

        def on_connection_up(self):
            login = ovixtrader.ReqUserLoginField(BrokerID="0001", UserID="u1", Password="sample-u1")
            api.req_user_login(login, 1)

        def on_rsp_user_login(self, record, rsp_info, request_id, is_last):
            api.release()  # returns at once, inside the callback
            self.released = True
            after_release.append(api.join())  # 1: waiting here would never end

        def on_connection_lost(self, reason):
            if self.released:
                after_release.append("lost")

    api.set_callback(Callback())
    api.add_front(frontsim.front)
    api.init()
    assert api.join() == 0  # the callbacks need the GIL while this waits
    assert after_release == [1] and api.is_released()
    with pytest.raises(RuntimeError):
        api.req_qry_order(ovixtrader.QryOrderField(), 2)


class Slow(Recorder):
    """Takes its time over each order return, and notes callbacks that come
    after release() has returned."""

    def __init__(self):
        super().__init__()
        self.released = threading.Event()
        self.late = []

    def on_rtn_order(self, record):
        if self.released.is_set():
            self.late.append(record)
        self.add("order", record)
        threading.Event().wait(0.002)


def test_release_while_callbacks_run(clients):
    client = clients.logged_in("u1")
    slow = Slow()
    client.api.set_callback(slow)
    for _ in range(40):
        client.order(volume=1)
    assert wait_for(lambda: len(slow.named("order")) >= 5)
    client.api.release()
    slow.released.set()
    count = len(slow.named("order"))
    assert client.api.join() == 0
    assert slow.late == [] and len(slow.named("order")) == count


def test_requests_from_many_threads_while_another_releases(clients):
    client = clients.logged_in("u1")
    results = {}
    errors = []
    start = threading.Barrier(9)

    def send(thread):
        start.wait()
        for i in range(20):
            request_id = 1000 * (thread + 1) + i
            results[request_id] = client.api.req_order_insert(
                ovixtrader.InputOrderField(
                    BrokerID="0001", InvestorID="90001", InstrumentID="ab2701",
                    OrderPriceType="2", Direction="0", OffsetFlag="0", HedgeFlag="1",
                    LimitPrice=4900.0, Volume=1, TimeCondition="3", VolumeCondition="1",
                    UserOrderLocalID=str(request_id)),
                request_id)

    threads = [threading.Thread(target=send, args=(n,)) for n in range(8)]
    for thread in threads:
        thread.start()
    start.wait()
    for thread in threads:
        thread.join()
    assert sorted(set(results.values())) == [0]
    answered = lambda: {event[3] for event in client.callback.named("rsp_order")}  # noqa: E731
    assert wait_for(lambda: answered() == set(results))

    def send_until_released():
        try:
            while True:
                client.api.req_qry_order(ovixtrader.QryOrderField(BrokerID="0001"), 1)
        except RuntimeError:
            pass
        except BaseException as error:  # anything else is a fault
            errors.append(error)

    threads = [threading.Thread(target=send_until_released) for _ in range(8)]
    for thread in threads:
        thread.start()
    client.api.release()
    for thread in threads:
        thread.join(timeout=10)
    assert not any(thread.is_alive() for thread in threads) and errors == []


def test_set_callback_replaces_and_none_silences(clients):
    client = clients.logged_in("u1")
    second = Recorder()
    client.api.set_callback(second)
    assert client.api.callback is second
    client.order(volume=1)
    assert second.wait("rsp_order") is not None
    client.api.set_callback(None)
    silenced = client.order(volume=1)
    third = Recorder()
    client.api.set_callback(third)
    last = client.order(volume=1)
    assert third.wait("rsp_order", lambda event: event[3] == last) is not None
    # The silenced order's answer reaches no one, or the third if it came late.
    assert [event[3] for event in second.named("rsp_order")] == [last - 2]
    assert {event[3] for event in third.named("rsp_order")} <= {silenced, last}


def test_a_callback_attribute_that_is_not_callable_is_refused(tmp_path):
    class Wrong(ovixtrader.TraderCallback):
        on_rtn_order = 3

    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        with pytest.raises(TypeError, match="on_rtn_order"):
            api.set_callback(Wrong())


def test_an_object_released_by_the_garbage_collector_ends_cleanly(frontsim, tmp_path):
    recorder = Recorder()
    api = ovixtrader.TraderApi(str(tmp_path) + "/")
    api.set_callback(recorder)
    api.add_front(frontsim.front)
    api.init()
    assert recorder.wait("up") is not None
    del api  # the last reference: the object is released on the spot
    assert wait_for(lambda: frontsim.admin("sessions")["sessions"] == [])
