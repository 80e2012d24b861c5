"""One text policy for the package and the operator's tool: record texts are
GBK on the wire and str (UTF-8 in the tool's JSON) for the user, and a byte
that is not GBK text comes out losslessly, as the lone surrogate U+DC80..U+DCFF
in Python (surrogateescape) and as its \\udcXX escape in the tool's JSON, which
--set reads back. Texts go through the simulator, which returns an order's
UserCustom as it was sent."""

import json
import os
import re
import subprocess

import pytest

import ovixtrader
from conftest import INVESTORS, PASSWORDS, wait_for

# Each with what it holds on the wire.
TEXTS = [
    ("备注", "备注".encode("gbk")),
    ("\udcff\udcaa\udca1", b"\xff\xaa\xa1"),  # a byte GBK lacks, an unmapped pair
    ("\udc80", b"\x80"),  # no euro sign: 0x80 is a byte
    ("é\udce9", b"\xa8\xa6\xe9"),  # the character and the byte of the same number
    ("\\udc80 \"q\"\t", b'\\udc80 "q"\t'),  # what looks like an escape, quotes, a tab
]
IDS = ["gbk", "not-gbk", "0x80", "character-and-byte", "escape-lookalikes"]


def run_tool(frontsim, tmp_path, *arguments):
    """The tool's command as user u1; its standard output."""
    environment = dict(os.environ, OVIX_PASSWORD=PASSWORDS["u1"])
    done = subprocess.run(
        [os.environ["OVIX_TRADER"], *arguments, "-f", frontsim.front, "-b", "0001", "-u", "u1",
         "--flow-path", str(tmp_path / "tool-flow") + "/"],
        capture_output=True, text=True, env=environment, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def tool_order(frontsim, tmp_path, set_value):
    run_tool(frontsim, tmp_path, "order", "--exchange", "EXA", "--investor", INVESTORS["u1"],
             "--instrument", "ab2701", "--side", "buy", "--price", "5000", "--volume", "1",
             "--set", "UserCustom=" + set_value)


def tool_order_texts(frontsim, tmp_path):
    """The UserCustom of every order the tool's query shows: as JSON reads
    it, and as the line shows it between the quotes."""
    output = run_tool(frontsim, tmp_path, "query", "order", "--investor", INVESTORS["u1"])
    lines = [line for line in output.splitlines() if '"callback":"OnRspQryOrder"' in line]
    read = [json.loads(line)["record"]["UserCustom"] for line in lines]
    shown = [re.search(r'"UserCustom":"((?:[^"\\]|\\.)*)"', line).group(1) for line in lines]
    return read, shown


def python_order_texts(client):
    request_id = client.request_id()
    query = ovixtrader.QryOrderField(BrokerID="0001", InvestorID=client.investor)
    assert client.api.req_qry_order(query, request_id) == 0
    assert client.callback.wait("qry_order", lambda event: event[3] == request_id and event[4])
    return [event[1].UserCustom for event in client.callback.named("qry_order")
            if event[3] == request_id and event[1] is not None]


@pytest.mark.parametrize("text, wire", TEXTS, ids=IDS)
def test_a_text_is_the_same_bytes_in_python_and_on_the_wire(text, wire):
    assert ovixtrader.InputOrderField(UserCustom=text).UserCustom == text
    assert text.encode("gbk", "surrogateescape") == wire
    assert wire.decode("gbk", "surrogateescape") == text


def test_texts_from_python_read_the_same_in_the_tool_and_back(clients, frontsim, tmp_path):
    client = clients.logged_in("u1")
    for text, _ in TEXTS:
        client.order(volume=1, UserCustom=text)
    assert wait_for(lambda: len(client.callback.named("rsp_order")) == len(TEXTS))
    read, shown = tool_order_texts(frontsim, tmp_path)
    assert sorted(read) == sorted(text for text, _ in TEXTS)
    # What the tool shows between the quotes, given to --set, is sent as the
    # same bytes again: Python reads each text twice.
    for text in shown:
        tool_order(frontsim, tmp_path, text)
    assert sorted(python_order_texts(client)) == sorted([text for text, _ in TEXTS] * 2)


def test_a_text_set_through_the_tool_reads_in_python(clients, frontsim, tmp_path):
    tool_order(frontsim, tmp_path, "中文\\udcff")
    client = clients.logged_in("u1")
    assert python_order_texts(client) == ["中文\udcff"]


@pytest.mark.parametrize(
    "day, text",
    [(b"20270104", "20270104"), ("中文".encode("gbk") + b"\xff", "中文\udcff"), (b"\xe9", "\udce9")],
    ids=["digits", "gbk-and-a-byte", "latin-1-byte"])
def test_the_trading_day_decodes_as_record_texts_do(tmp_path, day, text):
    (tmp_path / "TraderApiresume.con").write_bytes(b"1," + day + b",0\n")
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        assert api.get_trading_day() == text


@pytest.mark.parametrize("value", ["0", "", "\udc80"], ids=["ascii", "none", "a byte"])
def test_a_char_code_is_one_byte_of_text(value):
    assert ovixtrader.InputOrderField(Direction=value).Direction == value


@pytest.mark.parametrize("value", ["é", "一", "\udc41", "\0"])
def test_a_char_code_refuses_what_is_not_one_byte(value):
    with pytest.raises(ValueError):
        ovixtrader.InputOrderField(Direction=value)
