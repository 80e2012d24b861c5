"""The type stubs name everything the package offers, with the types of the
record members."""

import ast
import os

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
