"""TraderApi end to end against ovix-frontsim on loopback: login, the road of
an order with its returns, a cancel, a query chain, a reconnection."""

import logging
import socket
import subprocess
import sys

import pytest

import ovixtrader
from conftest import wait_for
from ovixtrader import codes


def test_login_round_trip(clients):
    client = clients.connected("u1")
    assert client.login() == 0
    _, record, info, request_id, is_last = client.callback.wait("login")
    assert info.ErrorID == 0 and is_last and request_id == client.next_request
    assert isinstance(record, ovixtrader.RspUserLoginField)
    assert (record.BrokerID, record.UserID, record.TradingDay) == ("0001", "u1", "20270104")
    assert client.api.get_trading_day() == "20270104"


def test_a_wrong_password_is_answered_with_an_error(clients):
    client = clients.connected("u1")
    login = ovixtrader.ReqUserLoginField(BrokerID="0001", UserID="u1", Password="not-it")
    assert client.api.req_user_login(login, 7) == 0
    _, _, info, request_id, _ = client.callback.wait("login")
    assert request_id == 7 and info.ErrorID != 0 and info.ErrorMsg != ""


def test_an_order_is_answered_returned_filled_and_traded(clients):
    buyer = clients.logged_in("u1")
    seller = clients.logged_in("u2")
    request_id = buyer.order(direction=codes.DIRECTION_BUY, volume=2, UserOrderLocalID="b1")
    _, echoed, info, answered_id, is_last = buyer.callback.wait("rsp_order")
    assert (answered_id, info.ErrorID, is_last) == (request_id, 0, True)
    assert echoed.UserOrderLocalID == "b1" and echoed.OrderSysID != ""
    resting = buyer.callback.wait("order", lambda event: event[1].OrderSysID == echoed.OrderSysID)
    assert resting[1].VolumeTraded == 0 and resting[1].LimitPrice == 5000.0

    seller.order(direction=codes.DIRECTION_SELL, volume=2)
    trade = buyer.callback.wait("trade")
    assert trade is not None
    assert (trade[1].OrderSysID, trade[1].TradeVolume, trade[1].TradePrice) == (
        echoed.OrderSysID, 2, 5000.0)
    filled = buyer.callback.wait("order", lambda event: event[1].VolumeTraded == 2)
    assert filled[1].OrderStatus == codes.ORDER_ALL_TRADED
    assert seller.callback.wait("trade") is not None


def test_an_order_is_cancelled(clients):
    client = clients.logged_in("u1")
    client.order(volume=1)
    _, echoed, _, _, _ = client.callback.wait("rsp_order")
    action = ovixtrader.OrderActionField(
        BrokerID="0001", InvestorID=client.investor, OrderSysID=echoed.OrderSysID,
        ActionFlag=codes.ACTION_DELETE)
    request_id = client.request_id()
    assert client.api.req_order_action(action, request_id) == 0
    _, _, info, answered_id, _ = client.callback.wait("rsp_action")
    assert (answered_id, info.ErrorID) == (request_id, 0)
    cancelled = client.callback.wait(
        "order", lambda event: event[1].OrderSysID == echoed.OrderSysID and event[1].OrderStatus == codes.ORDER_CANCELLED)
    assert cancelled is not None


def test_a_refused_order_comes_back_as_an_error_return(clients):
    client = clients.logged_in("u1")
    client.order(price=9999.0)  # beyond the upper limit
    _, _, info, _, _ = client.callback.wait("rsp_order")
    assert info.ErrorID != 0
    _, record, info = client.callback.wait("err_order")
    assert record.LimitPrice == 9999.0 and info.ErrorID != 0


def test_a_query_chain_ends_with_one_last(clients):
    client = clients.logged_in("u1")
    for _ in range(3):
        client.order(volume=1)
    assert wait_for(lambda: len(client.callback.named("rsp_order")) == 3)
    request_id = client.request_id()
    query = ovixtrader.QryOrderField(BrokerID="0001", InvestorID=client.investor)
    assert client.api.req_qry_order(query, request_id) == 0
    assert client.callback.wait("qry_order", lambda event: event[4]) is not None
    answers = client.callback.named("qry_order")
    assert [event[3] for event in answers] == [request_id] * 3
    assert [event[4] for event in answers] == [False, False, True]
    assert sorted(event[1].OrderSysID for event in answers) == sorted(
        event[1].OrderSysID for event in client.callback.named("rsp_order"))


def test_after_a_lost_connection_the_library_reconnects_and_logs_in_again(clients, frontsim):
    client = clients.logged_in("u1")
    assert frontsim.admin("close all")["ok"]
    _, reason = client.callback.wait("lost")
    assert reason is ovixtrader.Reason.READ_FAILED  # a Reason, not a bare int
    assert "closed the connection" in ovixtrader.reason_text(reason)
    assert client.api.req_order_insert(ovixtrader.InputOrderField(), 1) == -1
    # The library waits 5 s before it tries the fronts again.
    assert wait_for(lambda: len(client.callback.named("up")) == 2, timeout=15)
    assert client.login() == 0
    assert wait_for(lambda: len(client.callback.named("login")) == 2)
    assert client.callback.named("login")[1][2].ErrorID == 0
    client.order(volume=1)
    assert client.callback.wait("rsp_order") is not None


def test_requests_before_init_and_after_release(tmp_path):
    api = ovixtrader.TraderApi(str(tmp_path) + "/")
    assert api.req_qry_order(ovixtrader.QryOrderField(), 1) == ovixtrader.RequestResult.NO_CONNECTION
    assert api.join() == 1  # before init, waiting would never end
    api.release()
    assert api.is_released() and api.join() == 0
    api.release()  # a second release does nothing
    for call in (lambda: api.req_qry_order(ovixtrader.QryOrderField(), 1), api.init,
                 api.get_trading_day, lambda: api.add_front("tcp://127.0.0.1:1")):
        try:
            call()
        except RuntimeError:
            continue
        raise AssertionError("an operation after release did not raise")


def test_a_flow_path_that_cannot_take_the_files_is_refused(tmp_path):
    (tmp_path / "file").write_text("")
    try:
        ovixtrader.TraderApi(str(tmp_path / "file" / "flow") + "/")
    except ValueError as error:
        assert "flow path" in str(error)
    else:
        raise AssertionError("no error for a flow path under a file")


def test_a_record_of_the_wrong_type_is_refused(tmp_path):
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        try:
            api.req_order_insert(ovixtrader.QryOrderField(), 1)
        except TypeError:
            return
    raise AssertionError("a query record was taken for an order")


def test_on_connection_lost_names_the_reason_and_unknown_ones_stay_ints():
    assert ovixtrader.as_reason(0x1001) is ovixtrader.Reason.READ_FAILED
    unknown = ovixtrader.as_reason(0x7777)
    assert type(unknown) is int and unknown == 0x7777


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda api: ovixtrader.TraderApi("flow\0/"), ValueError),
        (lambda api: api.add_front("tcp://127.0.0.1:1\0tcp://127.0.0.1:2"), ValueError),
        (lambda api: api.add_name_server("tcp://127.0.0.1:1\0"), ValueError),
        (lambda api: api.open_request_log("request\0.log"), ValueError),
        (lambda api: api.open_diagnostic_log(b"diagnostic\0.log"), ValueError),
        (lambda api: api.set_certificate_files("c.pem", "k.pem", "ca.pem", "key\0password"),
         ValueError),
        (lambda api: api.req_qry_order(ovixtrader.QryOrderField(), 2**64), OverflowError),
        (lambda api: api.req_qry_order(ovixtrader.QryOrderField(), -2**31 - 1), OverflowError),
        (lambda api: api.req_qry_order(ovixtrader.QryOrderField(), True), TypeError),
        (lambda api: api.set_heartbeat_timeout(-1), OverflowError),
        (lambda api: api.set_heartbeat_timeout(2**70), OverflowError),
        (lambda api: api.subscribe_private(7), ValueError),
        (lambda api: api.subscribe_public(-1), ValueError),
        (lambda api: api.subscribe_user(1.0), TypeError),
    ],
)
def test_arguments_that_the_library_would_misread_are_refused(tmp_path, call, error):
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        with pytest.raises(error):
            call(api)
        for resume_type in ovixtrader.ResumeType:
            api.subscribe_private(resume_type)


def test_the_diagnostic_lines_go_to_the_ovixtrader_logger(frontsim, tmp_path, caplog):
    caplog.set_level(logging.INFO, logger="ovixtrader")
    refused = socket.socket()  # a loopback port that nothing listens on
    refused.bind(("127.0.0.1", 0))
    closed_front = f"tcp://127.0.0.1:{refused.getsockname()[1]}"
    refused.close()
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        assert api.log_diagnostics() == 0
        api.add_front(closed_front)
        api.add_front(frontsim.front)
        api.init()
        lines = lambda level: [r.getMessage() for r in caplog.records  # noqa: E731
                               if r.name == "ovixtrader" and r.levelno == level]
        assert wait_for(lambda: any(line.endswith(frontsim.front + ",connected")
                                    for line in lines(logging.INFO)))
        assert any(closed_front + ",not connected: " in line and "refused" in line
                   for line in lines(logging.WARNING))


STDOUT_SCRIPT = """
import sys, ovixtrader
print("before", flush=True)
api = ovixtrader.TraderApi(sys.argv[1])
with ovixtrader.redirect_library_stdout(sys.argv[2]):
    api.init()
print("after")
api.release()
"""


def test_the_librarys_line_is_kept_off_standard_output(tmp_path):
    kept = tmp_path / "library.out"
    run = subprocess.run([sys.executable, "-c", STDOUT_SCRIPT, str(tmp_path) + "/", str(kept)],
                         capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "before\nafter\n"
    assert kept.read_text().startswith("pSvc=tcp://127.0.0.1:")


ADDRESSES = ["tcp://127.0.0.1:17001", "ssl://localhost:1", "tcp://a-b.example:65535/x", "",
             "127.0.0.1:1", "udp://1.2.3.4:5", "tcp:/x", "tcp://-a:1", "tcp://a..b:1",
             "tcp://a-.b:1", "tcp://300.1.1.1:1", "tcp://:1", "tcp://host", "tcp://host:",
             "tcp://host:/x", "tcp://host:12a", "tcp://host:0", "tcp://host:70000",
             "tcp://h\u00e9:1", "tcp://" + "a" * 64 + ":1"]


def test_an_address_the_library_refuses_raises_with_its_reason(tmp_path, capfd):
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        for address in ADDRESSES:
            capfd.readouterr()
            ovixtrader._ovixtrader.TraderApi.add_front(api, address)  # the library alone
            said = capfd.readouterr().err
            try:
                api.add_front(address)
            except ValueError as error:
                assert said == f'Address "{address}" refused: {str(error).split(": ", 1)[1]}\n'
            else:
                assert said == "", (address, said)
        with pytest.raises(ValueError, match="no port"):
            api.add_name_server("tcp://127.0.0.1")
