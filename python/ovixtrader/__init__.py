"""The trader API from Python.

TraderApi is one API object of the library; subclass TraderCallback and
override the callbacks you need (on_rsp_order_insert, on_rtn_order, ...);
every record type is a class (InputOrderField, OrderField, ...) with the
record's members as attributes. ovixtrader.aio offers the same over asyncio.
"""

import atexit as _atexit
import enum as _enum
import weakref as _weakref

from . import _ovixtrader, codes
from ._ovixtrader import *  # noqa: F401,F403  (the record classes, get_version, reason_text)
from .codes import Reason

__all__ = [name for name in dir(_ovixtrader) if not name.startswith("_")]
__all__ += ["TraderCallback", "ResumeType", "RequestResult", "Reason", "codes"]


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

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.release()


# The API objects still alive at interpreter exit are released before Python
# finalises, since their threads call into Python.
_live_apis = _weakref.WeakSet()


@_atexit.register
def _release_live_apis():
    for api in list(_live_apis):
        api.release()
