"""The trader API from Python.

TraderApi is one API object of the library; subclass TraderCallback and
override the callbacks you need (on_rsp_order_insert, on_rtn_order, ...);
every record type is a class (InputOrderField, OrderField, ...) with the
record's members as attributes. ovixtrader.aio offers the same over asyncio.
"""

import atexit as _atexit
import contextlib as _contextlib
import enum as _enum
import logging as _logging
import os as _os
import re as _re
import socket as _socket
import threading as _threading
import weakref as _weakref

from . import _fielddocs, _ovixtrader, codes
from ._ovixtrader import *  # noqa: F401,F403  (the record classes, get_version, reason_text)
from .codes import Reason

__all__ = [name for name in dir(_ovixtrader) if not name.startswith("_")]
__all__ += ["TraderCallback", "ResumeType", "RequestResult", "Reason", "codes",
            "records_to_frame", "redirect_library_stdout"]

__version__ = "%d.%d" % _ovixtrader.get_version()[1:]

# The logger of the library's diagnostic lines (TraderApi.log_diagnostics).
logger = _logging.getLogger("ovixtrader")


def _document_records():
    """Each record class and member carries its line of the records header."""
    for name, (line, members) in _fielddocs.RECORDS.items():
        record_class = getattr(_ovixtrader, name)
        record_class.__doc__ = line
        for member, text in members.items():
            vars(record_class)[member].__doc__ = text


_document_records()


def records_to_frame(records):
    """A pandas DataFrame of the records, one row each, the members as columns
    in record order. pandas is imported here, not with the package."""
    import pandas

    return pandas.DataFrame([record.to_dict() for record in records])


@_contextlib.contextmanager
def redirect_library_stdout(target=_os.devnull):
    """Sends what the library writes on standard output (the line
    "pSvc=... getpid=..." of every init()) to the file target while the block
    runs. File descriptor 1 changes for the whole process meanwhile, so keep
    the block to the init() call."""
    import ctypes

    libc = ctypes.CDLL(None)
    _flush_standard_streams()
    saved = _os.dup(1)
    sink = _os.open(target, _os.O_WRONLY | _os.O_CREAT | _os.O_APPEND, 0o644)
    try:
        _os.dup2(sink, 1)
        yield
    finally:
        libc.fflush(None)  # the library's line waits in the C library's buffer
        _os.dup2(saved, 1)
        _os.close(saved)
        _os.close(sink)


def _flush_standard_streams():
    import sys

    for stream in (sys.stdout, sys.__stdout__):
        if stream is not None:
            stream.flush()


class ResumeType(_enum.IntEnum):
    """Where a topic subscription starts."""

    RESTART = 0  # the topic from its first message
    RESUME = 1  # the messages after the last one this client stored
    LATEST = 2  # only the messages published from now on


class RequestResult(_enum.IntEnum):
    """The results of the requests."""

    QUEUED = 0
    NO_CONNECTION = -1  # no connection, a full queue, or memory ran out
    TOO_MANY_AWAITED = -2  # too many requests of the kind await their last response
    TOO_MANY_THIS_SECOND = -3  # too many were sent in this second


def _default_callback(name, arguments):
    def callback(self, *args):
        pass

    callback.__name__ = name
    callback.__qualname__ = "TraderCallback." + name
    callback.__doc__ = "(" + ", ".join(arguments) + "): does nothing unless overridden."
    callback._ovix_default = True
    return callback


TraderCallback = type(
    "TraderCallback",
    (),
    {
        "__doc__": "The callbacks of a TraderApi: override those you need. They run on the "
        "library's worker thread; an exception raised in one goes to sys.unraisablehook.",
        "__module__": __name__,
        "__slots__": (),
        **{name: _default_callback(name, arguments) for name, _, _, arguments in _ovixtrader._callbacks},
    },
)


class TraderApi(_ovixtrader.TraderApi):
    __doc__ = _ovixtrader.TraderApi.__doc__ + """

Use it as a context manager to release it at the end of the block."""

    def __init__(self, flow_path=""):
        super().__init__(flow_path)
        _live_apis.add(self)

    def add_front(self, address):
        """Adds a front address ("tcp://127.0.0.1:17001", "ssl://host:port"),
        tried in the order added; ValueError with the reason for one the
        library would refuse."""
        _check_address(address)
        super().add_front(address)

    def add_name_server(self, address):
        """Adds a name server that supplies front addresses; ValueError with
        the reason for an address the library would refuse."""
        _check_address(address)
        super().add_name_server(address)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.release()

    def log_diagnostics(self, to=None):
        """Opens the library's diagnostic log (a line per connection attempt
        and per connection lost) on a pipe whose lines a thread hands to the
        logger to (default: the logger "ovixtrader"): failures as warnings,
        connections as info. 0, or -1 when the log cannot be opened."""
        read_end, write_end = _os.pipe()
        try:
            result = self.open_diagnostic_log(f"/dev/fd/{write_end}")
        finally:
            _os.close(write_end)  # the library holds its own end now
        if result != 0:
            _os.close(read_end)
            return result
        _threading.Thread(target=_forward_diagnostics, args=(read_end, to or logger),
                          name="ovixtrader diagnostics", daemon=True).start()
        return 0


def _check_address(address):
    # (one with a NUL the binding refuses on its own)
    fault = _address_fault(address) if isinstance(address, str) and "\0" not in address else None
    if fault is not None:
        raise ValueError(f"address {address!r} refused: {fault}")


def _address_fault(address):
    """Why the library refuses a front or name-server address, in its words
    (it would only write them on standard error), or None. These are the
    checks it makes on each address it is given."""
    if not address:
        return "the address is empty"
    separator = address.find("://")
    if separator <= 0 or address.find(":") != separator:
        return 'no channel kind followed by "://"'
    if address[:separator] not in ("tcp", "ssl"):
        return "unknown channel kind"
    rest = address[separator + 3:]
    host = _re.match(r"[^:/]*", rest).group()
    if not _is_ipv4(host) and not _is_host_name(host):
        return "the host is neither a dotted-decimal IPv4 address nor a host name"
    port = _re.match(r":([^/]*)", rest[len(host):])
    if port is None or port.group(1) == "":
        return "no port"
    if not _re.fullmatch(r"[0-9]+", port.group(1)):
        return "the port is not a number"
    if not 1 <= int(port.group(1)) <= 65535:
        return "the port is out of range (1 to 65535)"
    return None


def _is_ipv4(host):
    try:
        _socket.inet_pton(_socket.AF_INET, host)
    except (OSError, ValueError):
        return False
    return True


def _is_host_name(host):
    labels = host.split(".")
    return (0 < len(host) <= 253 and labels[-1][:1].isascii() and labels[-1][:1].isalpha()
            and all(_re.fullmatch(r"[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?", label)
                    for label in labels))


def _forward_diagnostics(read_end, to):
    """Until the library closes the log: each line "<time>,<address>,<text>"
    as a record of the logger."""
    with open(read_end, "rb") as pipe:
        for line in pipe:
            text = line.decode("utf-8", "backslashreplace").rstrip("\n")
            what = text.split(",", 2)[-1]
            fine = what == "connected" or what.startswith("name server gave")
            to.log(_logging.INFO if fine else _logging.WARNING, "%s", text)


# The API objects still alive when the interpreter exits are released before
# Python waits for its threads (a thread in join() then returns) and before it
# finalises, since their threads call into Python. A child made by fork()
# only forgets its parent's objects.
_live_apis = _weakref.WeakSet()


def _release_live_apis():
    for api in list(_live_apis):
        api.release()


if hasattr(_threading, "_register_atexit"):
    _threading._register_atexit(_release_live_apis)
_atexit.register(_release_live_apis)
