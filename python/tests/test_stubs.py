"""The type stubs name everything the package offers, with the types of the
record members."""

import ast
import os
import subprocess
import sys

import ovixtrader
from ovixtrader import aio


def stub_classes(name):
    path = os.path.join(os.path.dirname(ovixtrader.__file__), name)
    with open(path, encoding="utf-8") as stub:
        tree = ast.parse(stub.read())
    return {
        node.name: {
            item.target.id if isinstance(item, ast.AnnAssign) else item.name: item
            for item in node.body
            if isinstance(item, (ast.AnnAssign, ast.FunctionDef, ast.AsyncFunctionDef))
        }
        for node in tree.body
        if isinstance(node, ast.ClassDef)
    }


def public(cls):
    return {name for name in dir(cls) if not name.startswith("_")}


def test_the_package_stub_names_every_class_member_and_operation():
    classes = stub_classes("__init__.pyi")
    records = [cls for cls in vars(ovixtrader).values() if hasattr(cls, "_members")]
    assert len(records) == 61
    for record in records:
        members = classes[record.__name__]
        assert public(record) <= set(members), record.__name__
        for name, kind, _ in record._members:
            annotation = ast.unparse(members[name].annotation)
            assert annotation == ("Optional[float]" if kind == "double" else
                                  "int" if kind == "int" else "str"), (record.__name__, name)
    assert public(ovixtrader.TraderApi) <= set(classes["TraderApi"])
    assert public(ovixtrader.TraderCallback) == set(classes["TraderCallback"])


def test_the_aio_stub_names_every_coroutine():
    classes = stub_classes("aio.pyi")
    assert public(aio.AsyncTraderApi) <= set(classes["AsyncTraderApi"])
    assert isinstance(classes["AsyncTraderApi"]["order_insert"], ast.AsyncFunctionDef)


TYPED_SCRIPT = '''
import asyncio
from typing import List, Optional

import ovixtrader
from ovixtrader import aio


async def strategy() -> None:
    login = ovixtrader.ReqUserLoginField(BrokerID="0001", UserID="u1", Password="sample-u1")
    async with aio.AsyncTraderApi("flow/", fronts=["tcp://127.0.0.1:17001"], login=login) as api:
        answer = await api.wait_logged_in()
        day: str = answer.TradingDay if answer is not None else ""
        orders: List[ovixtrader.OrderField] = await api.qry_order(ovixtrader.QryOrderField())
        remaining: int = sum(order.VolumeRemain for order in orders)
        echoed = await api.order_insert(ovixtrader.InputOrderField(Volume=1))
        number: str = echoed.OrderSysID if echoed else ""
        async for item in api.private_topic():
            if isinstance(item, ovixtrader.TradeField):
                price: Optional[float] = item.TradePrice
            elif isinstance(item, aio.ErrorReturn) and item.rsp_info is not None:
                error: int = item.rsp_info.ErrorID
        reason: Optional[int] = await api.wait_connection_lost()
        print(day, remaining, number, reason, api.api.join(timeout=1.5))
        wrong: int = orders[0].OrderSysID  # error: a str
        echoed.NoSuchMember  # error: no such member
        await api.order_insert(ovixtrader.QryOrderField())  # error: the wrong record


asyncio.run(strategy())
'''


def test_a_typed_script_passes_mypy_and_its_mistakes_are_found(tmp_path):
    script = tmp_path / "strategy.py"
    script.write_text(TYPED_SCRIPT)
    package_root = os.path.dirname(os.path.dirname(ovixtrader.__file__))
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
         str(script)],
        capture_output=True, text=True, timeout=300, env={**os.environ, "MYPYPATH": package_root})
    errors = [line for line in run.stdout.splitlines() if ": error:" in line]
    marked = [number for number, line in enumerate(TYPED_SCRIPT.splitlines(), 1)
              if "# error:" in line]
    assert sorted({int(line.split(":")[1]) for line in errors}) == marked, run.stdout
