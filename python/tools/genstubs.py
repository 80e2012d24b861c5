"""Writes the type stubs of the package ovixtrader (__init__.pyi, aio.pyi)
from the built extension module, so that they always match it.

Usage: genstubs.py PACKAGE_DIR (with the package importable)."""

import os
import sys

import ovixtrader
from ovixtrader import _fielddocs, _ovixtrader, aio

KIND_TYPES = {"text": "str", "char": "str", "int": "int", "double": "Optional[float]"}


def record_classes():
    return sorted(
        (name, cls)
        for name, cls in vars(_ovixtrader).items()
        if isinstance(cls, type) and hasattr(cls, "_members")
    )


def record_stub(name, cls):
    members = cls._members
    lines = [f"class {name}:"]
    doc = (cls.__doc__ or "").strip()
    if doc:
        lines.append(f"    {_docstring(doc)}")
    lines.append("    FID: ClassVar[int]")
    lines.append("    _members: ClassVar[Tuple[Tuple[str, str, int], ...]]")
    docs = _fielddocs.RECORDS.get(name, ("", {}))[1]
    for member, kind, _ in members:
        lines.append(f"    {member}: {KIND_TYPES[kind]}")
        if member in docs:
            lines.append(f"    {_docstring(docs[member])}")
    arguments = ", ".join(f"{member}: {KIND_TYPES[kind]} = ..." for member, kind, _ in members)
    lines.append(f"    def __init__(self, *, {arguments}) -> None: ...")
    lines.append("    def to_dict(self) -> Dict[str, Union[str, int, float, None]]: ...")
    lines.append("    def __iter__(self) -> Iterator[Tuple[str, Union[str, int, float, None]]]: ...")
    lines.append("    def __eq__(self, other: object) -> bool: ...")
    lines.append("    def __copy__(self) -> " + f"{name}: ...")
    lines.append("    def __deepcopy__(self, memo: object) -> " + f"{name}: ...")
    return lines


def _docstring(text):
    return '"""' + text.replace("\\", "\\\\").replace('"', '\\"') + '"""'


def argument_types(shape, record):
    record_type = f"Optional[{record}]"
    info = "Optional[RspInfoField]"
    return {
        "record": record_type if shape != "rtn" else record,
        "rsp_info": info,
        "request_id": "int",
        "is_last": "bool",
    }


def callback_stub():
    lines = ["class TraderCallback:"]
    for name, shape, record, arguments in _ovixtrader._callbacks:
        types = argument_types(shape, record)
        parameters = "".join(f", {argument}: {types.get(argument, 'int')}" for argument in arguments)
        lines.append(f"    def {name}(self{parameters}) -> None: ...")
    return lines


def api_stub():
    lines = [
        "class TraderApi:",
        "    def __init__(self, flow_path: Union[str, bytes, os.PathLike[str]] = ...) -> None: ...",
        "    def __enter__(self) -> TraderApi: ...",
        "    def __exit__(self, *exc_info: object) -> None: ...",
        "    def init(self) -> None: ...",
        "    def release(self) -> None: ...",
        "    def join(self, timeout: Optional[float] = ...) -> int: ...",
        "    def is_released(self) -> bool: ...",
        "    def set_callback(self, callback: Optional[TraderCallback]) -> None: ...",
        "    @property",
        "    def callback(self) -> Optional[TraderCallback]: ...",
        "    def get_trading_day(self) -> str: ...",
        "    def add_front(self, address: str) -> None: ...",
        "    def add_name_server(self, address: str) -> None: ...",
        "    def set_certificate_files(self, cert_file: _Path, key_file: _Path, ca_file: _Path,"
        " key_password: str) -> int: ...",
    ]
    for name in ("subscribe_private", "subscribe_public", "subscribe_user", "subscribe_for_quote"):
        lines.append(f"    def {name}(self, resume_type: int) -> None: ...")
    lines.append("    def set_heartbeat_timeout(self, seconds: int) -> None: ...")
    lines.append("    def open_request_log(self, path: _Path) -> int: ...")
    lines.append("    def open_response_log(self, path: _Path) -> int: ...")
    lines.append("    def open_diagnostic_log(self, path: _Path) -> int: ...")
    lines.append("    def log_diagnostics(self, to: Optional[logging.Logger] = ...) -> int: ...")
    for name, record in _ovixtrader._requests:
        lines.append(f"    def {name}(self, record: {record}, request_id: int) -> int: ...")
    return lines


def enum_stub(cls):
    lines = [f"class {cls.__name__}(enum.IntEnum):"]
    lines += [f"    {member.name} = {member.value}" for member in cls]
    return lines


def answer_types():
    """{request: the record class of its answer}, from the callback that answers it."""
    records = {name: record for name, _, record, _ in _ovixtrader._callbacks}
    return {request: records[aio.answer_callback(request)] for request, _ in _ovixtrader._requests}


def topic_item_type():
    returns = [record for _, shape, record, _ in _ovixtrader._callbacks if shape == "rtn"]
    errors = [f"ErrorReturn[{record}]" for _, shape, record, _ in _ovixtrader._callbacks
              if shape == "err_rtn"]
    return "Union[" + ", ".join(dict.fromkeys(returns + errors)) + "]"


def aio_stub():
    lines = [
        "# Written by genstubs.py from the extension module; do not edit.",
        "from typing import Any, AsyncIterator, Generic, Iterable, List, Optional, TypeVar, Union",
        "",
        "from . import *",
        "",
        "_R = TypeVar('_R')",
        "TOPIC_BUFFER: int",
        "",
        "class RequestError(Exception):",
        "    result: int",
        "class ResponseError(Exception):",
        "    error_id: int",
        "    error_msg: str",
        "    rsp_info: RspInfoField",
        "    records: List[Any]",
        "class ConnectionLost(Exception):",
        "    reason: Optional[int]",
        "class ErrorReturn(Generic[_R]):",
        "    name: str",
        "    record: Optional[_R]",
        "    rsp_info: Optional[RspInfoField]",
        "",
        f"TopicItem = {topic_item_type()}",
        "",
        "class Topic:",
        "    size: int",
        "    dropped: int",
        "    def __aiter__(self) -> Topic: ...",
        "    async def __anext__(self) -> TopicItem: ...",
        "",
        "class AsyncTraderApi:",
        "    def __init__(self, flow_path: str = ..., *, fronts: Iterable[str] = ...,"
        " private: Optional[int] = ..., public: Optional[int] = ..., user: Optional[int] = ...,"
        " for_quote: Optional[int] = ..., heartbeat_timeout: Optional[int] = ...,"
        " login: Optional[ReqUserLoginField] = ..., topic_buffer: int = ...) -> None: ...",
        "    @property",
        "    def api(self) -> TraderApi: ...",
        "    @property",
        "    def connected(self) -> bool: ...",
        "    async def start(self) -> None: ...",
        "    async def wait_connected(self) -> None: ...",
        "    async def wait_connection_lost(self) -> Optional[int]: ...",
        "    async def wait_logged_in(self) -> Optional[RspUserLoginField]: ...",
        "    async def close(self) -> None: ...",
        "    async def __aenter__(self) -> AsyncTraderApi: ...",
        "    async def __aexit__(self, *exc_info: object) -> None: ...",
        "    def topic(self, topic_id: int) -> Topic: ...",
    ]
    for name in aio.TOPICS:
        lines.append(f"    def {name}(self) -> Topic: ...")
    answers = answer_types()
    for request, record in _ovixtrader._requests:
        answer = answers[request]
        result = f"List[{answer}]" if aio.is_query(request) else f"Optional[{answer}]"
        lines.append(f"    async def {aio.method_name(request)}(self, record: {record}) -> {result}: ...")
    return lines


def main():
    package_dir = sys.argv[1]
    lines = [
        "# Written by genstubs.py from the extension module; do not edit.",
        "import contextlib",
        "import enum",
        "import logging",
        "import os",
        "from typing import Any, ClassVar, Dict, Iterable, Iterator, Optional, Tuple, Union",
        "",
        "_Path = Union[str, bytes, os.PathLike[str]]",
        "",
        "from . import codes as codes",
        "from .codes import Reason as Reason",
        "",
        "__version__: str",
        "logger: logging.Logger",
        "",
        "def get_version() -> Tuple[str, int, int]: ...",
        "def reason_text(reason: int) -> str: ...",
        "def records_to_frame(records: Iterable[object]) -> Any: ...",
        "def redirect_library_stdout(target: _Path = ...) -> contextlib.AbstractContextManager[None]: ...",
        "",
    ]
    for enum_class in (ovixtrader.ResumeType, ovixtrader.RequestResult):
        lines += enum_stub(enum_class) + [""]
    for name, cls in record_classes():
        lines += record_stub(name, cls) + [""]
    lines += callback_stub() + [""] + api_stub()
    with open(os.path.join(package_dir, "__init__.pyi"), "w", encoding="utf-8") as stub:
        stub.write("\n".join(lines) + "\n")
    with open(os.path.join(package_dir, "aio.pyi"), "w", encoding="utf-8") as stub:
        stub.write("\n".join(aio_stub()) + "\n")


if __name__ == "__main__":
    main()
