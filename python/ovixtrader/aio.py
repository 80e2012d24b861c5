"""The trader API over asyncio.

AsyncTraderApi wraps a TraderApi: each request is a coroutine that returns
its answer (the record, or the list of records of a query) or raises
ResponseError, RequestError or ConnectionLost; the returns of a topic come
through an async iterator. The library's callbacks hand everything to the
event loop with call_soon_threadsafe, so the loop's own thread is the only
one that touches the futures and queues.

    async with AsyncTraderApi("./flow/", fronts=["tcp://127.0.0.1:17001"],
                              private=ResumeType.RESTART) as api:
        await api.login(ReqUserLoginField(BrokerID="0001", UserID="u1", Password=...))
        answer = await api.order_insert(InputOrderField(...))
        async for record in api.private_topic():
            ...
"""

import asyncio
import itertools

from . import ResumeType, TraderApi, TraderCallback, _ovixtrader

__all__ = ["AsyncTraderApi", "ConnectionLost", "ErrorReturn", "RequestError", "ResponseError"]


class RequestError(Exception):
    """The library refused the request: result -1 (no connection), -2 (too
    many awaited) or -3 (too many in this second)."""

    def __init__(self, name, result):
        super().__init__(f"{name} returned {result}")
        self.result = result


class ResponseError(Exception):
    """The front answered with an error; records holds what came with it."""

    def __init__(self, name, rsp_info, records):
        super().__init__(f"{name}: error {rsp_info.ErrorID} {rsp_info.ErrorMsg}")
        self.error_id = rsp_info.ErrorID
        self.error_msg = rsp_info.ErrorMsg
        self.rsp_info = rsp_info
        self.records = records


class ConnectionLost(Exception):
    """The connection went (reason code of the library) before the answer,
    or the API object was released."""

    def __init__(self, reason):
        super().__init__(f"connection lost (reason {reason:#x})" if reason is not None
                         else "the API object was released")
        self.reason = reason


class ErrorReturn:
    """An error return of a topic: the callback's name, the record and the
    response information."""

    __slots__ = ("name", "record", "rsp_info")

    def __init__(self, name, record, rsp_info):
        self.name, self.record, self.rsp_info = name, record, rsp_info

    def __repr__(self):
        return f"ErrorReturn({self.name!r}, {self.record!r}, {self.rsp_info!r})"


_END = object()
TOPICS = {"private_topic": 2, "public_topic": 3, "user_topic": 5, "for_quote_topic": 6}


class _Topic:
    """The returns of one topic in arrival order: an async iterator that ends
    when the API object is closed."""

    def __init__(self):
        self._queue = asyncio.Queue()

    def put(self, item):
        self._queue.put_nowait(item)

    def __aiter__(self):
        return self

    async def __anext__(self):
        item = await self._queue.get()
        if item is _END:
            self._queue.put_nowait(_END)  # for every other iterator too
            raise StopAsyncIteration
        return item


class _Pending:
    __slots__ = ("name", "future", "is_query", "records", "error")

    def __init__(self, name, future, is_query):
        self.name, self.future, self.is_query = name, future, is_query
        self.records = []
        self.error = None


def _make_bridge_method(name, shape):
    """A callback of the bridge: the worker thread's part of each shape."""
    if shape == "rsp":
        def method(self, record, rsp_info, request_id, is_last):
            self._post(self._owner._on_response, request_id, record, rsp_info, is_last)
    elif shape == "error":
        def method(self, rsp_info, request_id, is_last):
            self._post(self._owner._on_response, request_id, None, rsp_info, is_last)
    elif shape == "rtn":
        def method(self, record):
            self._post(self._owner._on_return, self._topic, record)
    elif shape == "err_rtn":
        def method(self, record, rsp_info):
            self._post(self._owner._on_return, self._topic, ErrorReturn(name, record, rsp_info))
    else:
        return None
    method.__name__ = name
    return method


class _Bridge(TraderCallback):
    """Runs on the library's worker thread and posts to the event loop."""

    def __init__(self, owner, loop):
        self._owner = owner
        self._loop = loop
        self._topic = None  # the topic of the package being delivered

    def _post(self, function, *args):
        try:
            self._loop.call_soon_threadsafe(function, *args)
        except RuntimeError:
            pass  # the loop is closed: nobody waits any more

    def on_connection_up(self):
        self._post(self._owner._on_up)

    def on_connection_lost(self, reason):
        self._post(self._owner._on_lost, reason)

    def on_package_start(self, topic_id, sequence_no):
        self._topic = topic_id

    def on_package_end(self, topic_id, sequence_no):
        self._topic = None


for _name, _shape, _record, _arguments in _ovixtrader._callbacks:
    _method = _make_bridge_method(_name, _shape)
    if _method is not None:
        setattr(_Bridge, _name, _method)


def method_name(request):
    """The coroutine of a request of TraderApi: req_user_login is login,
    req_user_logout logout, and the others lose their req_ (order_insert)."""
    return {"req_user_login": "login", "req_user_logout": "logout"}.get(request, request[4:])


def is_query(request):
    """Queries answer with a list of records."""
    return request.startswith("req_qry_")


def _request_method(request, record_class):
    name = method_name(request)
    query = is_query(request)

    async def method(self, record):
        return await self._request(request, record, query)

    method.__name__ = name
    method.__qualname__ = "AsyncTraderApi." + name
    method.__doc__ = (f"Sends {request} with a {record_class} and returns "
                      + ("the list of records of the answer." if query
                         else "the record of the answer (None when it has none)."))
    return name, method


class AsyncTraderApi:
    """A TraderApi whose answers are awaited. Make it inside a running event
    loop; use it from that loop only."""

    def __init__(self, flow_path="", *, fronts=(), private=None, public=None, user=None,
                 for_quote=None, heartbeat_timeout=None):
        self._loop = asyncio.get_running_loop()
        self._api = TraderApi(flow_path)
        self._request_ids = itertools.count(1)
        self._pending = {}
        self._topics = {}
        self._connected = asyncio.Event()
        self._closed = False
        self._api.set_callback(_Bridge(self, self._loop))
        for front in fronts:
            self._api.add_front(front)
        for subscribe, resume in ((self._api.subscribe_private, private),
                                  (self._api.subscribe_public, public),
                                  (self._api.subscribe_user, user),
                                  (self._api.subscribe_for_quote, for_quote)):
            if resume is not None:
                subscribe(ResumeType(resume))
        if heartbeat_timeout is not None:
            self._api.set_heartbeat_timeout(heartbeat_timeout)

    @property
    def api(self):
        """The TraderApi underneath, for the operations not wrapped here."""
        return self._api

    @property
    def connected(self):
        return self._connected.is_set()

    async def start(self):
        """init() and the wait for the first connection."""
        self._api.init()
        await self.wait_connected()

    async def wait_connected(self):
        """Returns once a connection is up (at once when one is)."""
        await self._connected.wait()

    async def close(self):
        """Releases the API object (off the loop, since it may wait for the
        worker thread); pending requests fail with ConnectionLost and the
        topic iterators end."""
        if self._closed:
            return
        self._closed = True
        await self._loop.run_in_executor(None, self._api.release)
        self._fail_pending(None)
        for topic in self._topics.values():
            topic.put(_END)

    async def __aenter__(self):
        await self.start()
        return self

    async def __aexit__(self, *exc_info):
        await self.close()

    def topic(self, topic_id):
        """The returns of the topic (2 private, 3 public, 5 user, 6 quote
        requests) from the start of this object on: records, and ErrorReturn
        for error returns. Iterators of one topic share its returns."""
        if topic_id not in self._topics:
            self._topics[topic_id] = _Topic()
            if self._closed:
                self._topics[topic_id].put(_END)
        return self._topics[topic_id]

    async def _request(self, request, record, is_query):
        request_id = next(self._request_ids)
        future = self._loop.create_future()
        self._pending[request_id] = _Pending(request, future, is_query)
        try:
            result = getattr(self._api, request)(record, request_id)
        except BaseException:
            del self._pending[request_id]
            raise
        if result != 0:
            del self._pending[request_id]
            raise RequestError(request, result)
        try:
            return await future
        finally:
            self._pending.pop(request_id, None)

    # The event loop's side of the callbacks.
    def _on_up(self):
        self._connected.set()

    def _on_lost(self, reason):
        self._connected.clear()
        self._fail_pending(reason)

    def _fail_pending(self, reason):
        pending, self._pending = self._pending, {}
        for waiting in pending.values():
            if not waiting.future.done():
                waiting.future.set_exception(ConnectionLost(reason))

    def _on_response(self, request_id, record, rsp_info, is_last):
        waiting = self._pending.get(request_id)
        if waiting is None:
            return
        if record is not None:
            waiting.records.append(record)
        if rsp_info is not None and rsp_info.ErrorID != 0:
            waiting.error = rsp_info
        if not is_last:
            return
        del self._pending[request_id]
        if waiting.future.done():
            return  # cancelled meanwhile
        if waiting.error is not None:
            waiting.future.set_exception(ResponseError(waiting.name, waiting.error, waiting.records))
        elif waiting.is_query:
            waiting.future.set_result(waiting.records)
        else:
            waiting.future.set_result(waiting.records[0] if waiting.records else None)

    def _on_return(self, topic_id, item):
        self.topic(topic_id).put(item)


for _request, _record_class in _ovixtrader._requests:
    _name, _method = _request_method(_request, _record_class)
    setattr(AsyncTraderApi, _name, _method)

for _name, _topic_id in TOPICS.items():
    setattr(AsyncTraderApi, _name, lambda self, _topic_id=_topic_id: self.topic(_topic_id))
    getattr(AsyncTraderApi, _name).__name__ = _name
