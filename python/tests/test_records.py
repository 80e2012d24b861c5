"""The record classes: every member of every record converts both ways, and
what the library receives from Python is what Python set."""

import copy
import os
import pickle
import re
import subprocess
import sys
import types

import pytest

import ovixtrader
from ovixtrader import codes
from conftest import wait_for

RECORDS = sorted(
    (cls for cls in vars(ovixtrader).values() if isinstance(cls, type) and hasattr(cls, "_members")),
    key=lambda cls: cls.__name__,
)


def sample_value(kind, size, index):
    """A value of the member's kind that differs from member to member."""
    if kind == "text":
        return ("v%d" % index + "xyz" * size)[: size - 1]
    if kind == "char":
        return chr(ord("A") + index % 26)
    if kind == "int":
        return -(index + 1) * 1000003
    return index + 0.25


@pytest.mark.parametrize("cls", RECORDS, ids=lambda cls: cls.__name__)
def test_every_member_round_trips_through_keywords_and_dict(cls):
    values = {name: sample_value(kind, size, i) for i, (name, kind, size) in enumerate(cls._members)}
    record = cls(**values)
    assert record.to_dict() == values
    assert list(record.to_dict()) == [name for name, _, _ in cls._members]
    assert cls(**record.to_dict()) == record and dict(record) == values
    assert pickle.loads(pickle.dumps(record)) == record
    assert copy.copy(record) == record and copy.copy(record) is not record
    changed = cls(**values)
    name, kind, size = cls._members[-1]
    setattr(changed, name, sample_value(kind, size, len(cls._members) + 1))
    assert changed != record


def test_all_records_of_the_header_are_classes():
    assert len(RECORDS) == 61
    assert ovixtrader.InputOrderField.FID == 0x3007


def test_every_record_and_member_carries_the_line_of_the_header():
    assert ovixtrader.InputOrderField.__doc__ == "输入报单 (order insertion)"
    assert ovixtrader.InputOrderField.LimitPrice.__doc__ == "limit price"
    for cls in RECORDS:
        assert re.fullmatch(r".+ \(.+\)", cls.__doc__), cls.__name__
        for name, _, _ in cls._members:
            assert getattr(cls, name).__doc__, (cls.__name__, name)
    assert ovixtrader.__version__ == "1.23"


def test_records_to_frame_hands_pandas_one_dict_per_record_and_needs_it_only_then(monkeypatch):
    made = []
    fake = types.ModuleType("pandas")
    fake.DataFrame = lambda rows: made.append(rows) or "frame"
    monkeypatch.setitem(sys.modules, "pandas", fake)
    orders = [ovixtrader.OrderField(OrderSysID=str(n), Volume=n) for n in (1, 2)]
    assert ovixtrader.records_to_frame(iter(orders)) == "frame"
    assert made == [[order.to_dict() for order in orders]]
    assert list(made[0][0])[:3] == ["BrokerID", "ExchangeID", "OrderSysID"]
    monkeypatch.delitem(sys.modules, "pandas")
    check = "import sys, ovixtrader, ovixtrader.aio; assert 'pandas' not in sys.modules"
    assert subprocess.run([sys.executable, "-c", check]).returncode == 0


def test_a_new_record_is_all_zero():
    order = ovixtrader.InputOrderField()
    assert order.BrokerID == "" and order.Direction == "" and order.Volume == 0
    assert order.LimitPrice == 0.0


@pytest.mark.parametrize(
    "member, value, error",
    [
        ("BrokerID", "0123456789A", ValueError),  # 11 bytes in an 11-byte array
        ("BrokerID", "一二三四五六", ValueError),  # 12 bytes of GBK
        ("BrokerID", "a\0b", ValueError),
        ("BrokerID", "\u20ac\U0001f600", UnicodeEncodeError),  # not in GBK
        ("BrokerID", 1, TypeError),
        ("Direction", "01", ValueError),
        ("Direction", "\u4e00", ValueError),
        ("Volume", 2**31, OverflowError),
        ("Volume", -2**31 - 1, OverflowError),
        ("Volume", 2**64, OverflowError),
        ("Volume", -2**200, OverflowError),
        ("Volume", True, TypeError),
        ("Volume", "2", TypeError),
        ("Volume", 2.0, TypeError),
        ("LimitPrice", "5000", TypeError),
        ("LimitPrice", True, TypeError),
        ("LimitPrice", float("nan"), ValueError),
        ("LimitPrice", float("inf"), ValueError),
        ("LimitPrice", 10**400, OverflowError),
    ],
)
def test_values_that_do_not_fit_are_refused(member, value, error):
    order = ovixtrader.InputOrderField(BrokerID="0001")
    with pytest.raises(error):
        setattr(order, member, value)
    with pytest.raises(error):
        ovixtrader.InputOrderField(**{member: value})
    assert order.BrokerID == "0001"


def test_text_is_gbk_up_to_the_last_byte():
    info = ovixtrader.RspInfoField(ErrorMsg="资金不足" * 10)  # 80 bytes of GBK
    assert info.ErrorMsg == "资金不足" * 10


def test_no_value_double_is_none_both_ways():
    order = ovixtrader.InputOrderField(StopPrice=None, LimitPrice=1.5)
    assert order.StopPrice is None and order.to_dict()["StopPrice"] is None
    order.StopPrice = 3
    assert order.StopPrice == 3.0


def test_unknown_members_are_refused():
    with pytest.raises(TypeError):
        ovixtrader.InputOrderField(Volumes=1)
    order = ovixtrader.InputOrderField()
    with pytest.raises(AttributeError):
        order.Volumes = 1


@pytest.mark.parametrize(
    "cls, member",
    [
        (ovixtrader.ReqUserLoginField, "Password"),
        (ovixtrader.UserPasswordUpdateField, "OldPassword"),
        (ovixtrader.UserPasswordUpdateField, "NewPassword"),
    ],
)
def test_repr_never_shows_a_password(cls, member):
    record = cls(UserID="u1", **{member: "sample-secret"})
    assert "sample-secret" not in repr(record)
    assert f"{member}='***'" in repr(record) and "UserID='u1'" in repr(record)
    assert getattr(record, member) == "sample-secret"


def test_the_library_receives_what_python_set(tmp_path):
    # Before init a request returns -1 and the request log shows the record
    # as the library read it.
    with ovixtrader.TraderApi(str(tmp_path) + "/") as api:
        assert api.open_request_log(tmp_path / "request.log") == 0
        order = ovixtrader.InputOrderField(
            BrokerID="0001", InstrumentID="ab2701", UserCustom="备注", Direction="1",
            Volume=7, LimitPrice=4999.5, StopPrice=None)
        assert api.req_order_insert(order, 42) == ovixtrader.RequestResult.NO_CONNECTION
    line = (tmp_path / "request.log").read_bytes()
    assert b",ReqOrderInsert,-1," in line
    for text in (b"BrokerID,0001,", b"InstrumentID,ab2701,", b"UserCustom," + "备注".encode("gbk"),
                 b"Direction,1,", b"LimitPrice,4999.5", b"Volume,7,", b"StopPrice,,"):
        assert text in line, (text, line)


def test_every_named_code_of_the_header_is_a_constant():
    header = os.path.join(os.path.dirname(__file__), "..", "..", "include", "OvixFtdcUserApiCodes.h")
    with open(header, encoding="utf-8") as text:
        names = re.findall(r"^const char OVIX_(\w+) = '(.)';", text.read(), re.MULTILINE)
    assert len(names) > 20
    assert [(name, getattr(codes, name)) for name, _ in names] == names
    assert ovixtrader.reason_text(ovixtrader.Reason.BAD_FTDC) != ovixtrader.reason_text(-5)


def test_version():
    text, major, minor = ovixtrader.get_version()
    assert (major, minor) == (1, 23) and "1.23" in text
