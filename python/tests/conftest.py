"""Fixtures of the Python tests: ovix-frontsim on a loopback port the system
assigns (the program named by OVIX_FRONTSIM), a recording callback object
and waiting on conditions with a deadline."""

import itertools
import json
import os
import re
import subprocess
import threading
import time
import urllib.request

import pytest

import ovixtrader
from ovixtrader import codes

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORDS = {"u1": "sample-u1", "u2": "sample-u2"}
INVESTORS = {"u1": "90001", "u2": "90002"}
# Every order needs a UserOrderLocalID of its own: one count for all clients.
LOCAL_IDS = itertools.count(1)


def next_local_id():
    return str(next(LOCAL_IDS))


def wait_for(predicate, timeout=10.0):
    """True once predicate() holds, False when timeout seconds pass first."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.005)
    return True


class FrontSim:
    """One ovix-frontsim process; its state file lives in the test's folder."""

    def __init__(self, folder):
        self.folder = folder
        self.process = None
        self.start()

    def start(self, port=0):
        self.process = subprocess.Popen(
            [
                os.environ["OVIX_FRONTSIM"],
                "--config", os.path.join(HERE, "frontsim.toml"),
                "--listen", f"127.0.0.1:{port}",
                "--admin", "127.0.0.1:0",
                "--state", str(self.folder / "state.db"),
                "--log", str(self.folder / "frontsim.log"),
            ],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
        )
        listening = self.process.stdout.readline()
        admin = self.process.stdout.readline()
        port = re.search(r"tcp://127\.0\.0\.1:(\d+)", listening)
        admin_port = re.search(r"http://127\.0\.0\.1:(\d+)", admin)
        assert port and admin_port, listening + admin
        self.front = f"tcp://127.0.0.1:{port.group(1)}"
        self.admin_url = f"http://127.0.0.1:{admin_port.group(1)}/command"

    def restart(self):
        """Stops the simulator and starts it again on the same port, with
        the state it stored."""
        port = self.front.rsplit(":", 1)[1]
        self.stop()
        self.start(port)

    def admin(self, line):
        request = urllib.request.Request(
            self.admin_url, data=json.dumps({"line": line}).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait(timeout=10)
            self.process.stdin.close()
            self.process.stdout.close()
            self.process = None


@pytest.fixture
def frontsim(tmp_path):
    sim = FrontSim(tmp_path)
    yield sim
    sim.stop()


class Recorder(ovixtrader.TraderCallback):
    """Keeps every callback it gets as (name, arguments...), in order."""

    def __init__(self):
        self.events = []
        self.lock = threading.Lock()

    def add(self, *event):
        with self.lock:
            self.events.append(event)

    def named(self, name):
        with self.lock:
            return [event for event in self.events if event[0] == name]

    def wait(self, name, predicate=lambda event: True, timeout=10.0):
        """The first event of the name for which predicate holds, or None."""
        found = []

        def seen():
            found[:] = [event for event in self.named(name) if predicate(event)]
            return found

        return found[0] if wait_for(seen, timeout) else None

    def on_connection_up(self):
        self.add("up")

    def on_connection_lost(self, reason):
        self.add("lost", reason)

    def on_rsp_user_login(self, record, rsp_info, request_id, is_last):
        self.add("login", record, rsp_info, request_id, is_last)

    def on_rsp_order_insert(self, record, rsp_info, request_id, is_last):
        self.add("rsp_order", record, rsp_info, request_id, is_last)

    def on_rsp_order_action(self, record, rsp_info, request_id, is_last):
        self.add("rsp_action", record, rsp_info, request_id, is_last)

    def on_rtn_order(self, record):
        self.add("order", record)

    def on_rtn_trade(self, record):
        self.add("trade", record)

    def on_err_rtn_order_insert(self, record, rsp_info):
        self.add("err_order", record, rsp_info)

    def on_rsp_qry_order(self, record, rsp_info, request_id, is_last):
        self.add("qry_order", record, rsp_info, request_id, is_last)

    def on_rsp_qry_investor_account(self, record, rsp_info, request_id, is_last):
        self.add("qry_account", record, rsp_info, request_id, is_last)


class Client:
    """An API object of one user, connected to the simulator."""

    def __init__(self, folder, front, user, callback=None):
        self.user = user
        self.investor = INVESTORS[user]
        self.callback = callback or Recorder()
        self.api = ovixtrader.TraderApi(str(folder / f"{user}-"))
        self.api.set_callback(self.callback)
        self.api.add_front(front)
        self.api.subscribe_private(ovixtrader.ResumeType.RESTART)
        self.next_request = 1

    def request_id(self):
        self.next_request += 1
        return self.next_request

    def login(self):
        login = ovixtrader.ReqUserLoginField(
            BrokerID="0001", UserID=self.user, Password=PASSWORDS[self.user])
        return self.api.req_user_login(login, self.request_id())

    def order(self, direction=codes.DIRECTION_BUY, price=5000.0, volume=2,
              time_condition=codes.TIME_GFD, **members):
        order = ovixtrader.InputOrderField(
            BrokerID="0001", InvestorID=self.investor, InstrumentID="ab2701",
            OrderPriceType=codes.PRICE_LIMIT, Direction=direction, OffsetFlag=codes.OFFSET_OPEN,
            HedgeFlag=codes.HEDGE_SPECULATION, LimitPrice=price, Volume=volume,
            TimeCondition=time_condition, VolumeCondition=codes.VOLUME_ANY,
            **{"UserOrderLocalID": next_local_id(), **members})
        request_id = self.request_id()
        assert self.api.req_order_insert(order, request_id) == 0
        return request_id


@pytest.fixture
def clients(tmp_path, frontsim):
    """Makes clients on the simulator; connected(user) waits for the
    connection, logged_in(user) for a successful login too."""
    made = []

    class Clients:
        def connected(self, user, callback=None):
            client = Client(tmp_path, frontsim.front, user, callback)
            made.append(client)
            client.api.init()
            assert client.callback.wait("up") is not None
            return client

        def logged_in(self, user):
            client = self.connected(user)
            assert client.login() == 0
            event = client.callback.wait("login")
            assert event is not None and event[2].ErrorID == 0, event
            return client

    yield Clients()
    for client in made:
        client.api.release()
