"""The trader API over asyncio.

AsyncTraderApi wraps a TraderApi: each request is a coroutine that returns
its answer (the record, or the list of records of a query) or raises
ResponseError, RequestError or ConnectionLost; the returns of a topic come
through an async iterator.

    async with AsyncTraderApi("./flow/", fronts=["tcp://127.0.0.1:17001"],
                              private=ResumeType.RESTART, login=ReqUserLoginField(...)) as api:
        answer = await api.order_insert(InputOrderField(...))
        async for record in api.private_topic():
            ...

The library's worker thread hands over in batches: the binding queues the
returns of the topics without the GIL and wakes the loop (a byte on a pipe
the loop reads) once for all that come until the loop takes them; the answers and the connection's events
queue up for one call of the loop likewise. The loop's own thread is the
only one that touches the futures and the topics.
"""

import asyncio
import collections
import itertools
import os
from typing import Generic, TypeVar

from . import ResumeType, TraderApi, TraderCallback, _ovixtrader, logger

__all__ = ["AsyncTraderApi", "ConnectionLost", "ErrorReturn", "RequestError", "ResponseError",
           "Topic", "TOPIC_BUFFER"]

# The returns a topic keeps for its iterators: past it the oldest go first,
# counted in Topic.dropped.
TOPIC_BUFFER = 100000

_R = TypeVar("_R")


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
    or the API object was closed (reason None)."""

    def __init__(self, reason):
        super().__init__(f"connection lost (reason {reason:#x})" if reason is not None
                         else "the API object was closed")
        self.reason = reason


class ErrorReturn(Generic[_R]):
    """An error return of a topic: the callback's name, the record and the
    response information."""

    __slots__ = ("name", "record", "rsp_info")

    def __init__(self, name, record, rsp_info):
        self.name, self.record, self.rsp_info = name, record, rsp_info

    def __repr__(self):
        return f"ErrorReturn({self.name!r}, {self.record!r}, {self.rsp_info!r})"


TOPICS = {"private_topic": 2, "public_topic": 3, "user_topic": 5, "for_quote_topic": 6}


class Topic:
    """The returns of one topic in arrival order, an async iterator that ends
    once the API object is closed and what it kept has been read. It keeps at
    most size returns: past it the oldest are dropped, and dropped counts
    them. Iterators of one topic share its returns."""

    def __init__(self, loop, size):
        self._loop = loop
        self._items = collections.deque(maxlen=size)
        self.size = size
        self.dropped = 0
        self._waiters = []  # the iterators' futures
        self._ended = False

    def put(self, item):
        """On the loop: keeps the item, and wakes the iterators that wait."""
        items = self._items
        if len(items) == self.size:
            self.dropped += 1  # append drops the oldest
        items.append(item)
        if self._waiters:
            self._wake()

    def end(self):
        """On the loop: the iterators end once they have read what is kept."""
        self._ended = True
        self._wake()

    def _wake(self):
        waiters, self._waiters = self._waiters, []
        for waiter in waiters:
            if not waiter.done():
                waiter.set_result(None)

    def __aiter__(self):
        return self

    async def __anext__(self):
        items = self._items
        while not items:
            if self._ended:
                raise StopAsyncIteration
            waiter = self._loop.create_future()
            self._waiters.append(waiter)
            await waiter
        return items.popleft()


def _fail_quietly(future, error):
    """Fails the future unless it is done, with no warning when nobody awaits it."""
    if not future.done():
        future.set_exception(error)
        future.exception()


def _call_soon(loop, function):
    try:
        loop.call_soon_threadsafe(function)
    except RuntimeError:
        pass  # the loop is closed: nobody waits any more


class _Inbox:
    """Calls from the worker thread to the loop, run in batches: the loop is
    woken once for all that come until it runs them."""

    def __init__(self, loop):
        self._loop = loop
        self._calls = collections.deque()
        self._scheduled = False

    def post(self, function, *args):
        self._calls.append((function, args))
        if not self._scheduled:
            self._scheduled = True
            _call_soon(self._loop, self._run)

    def _run(self):
        self._scheduled = False  # before the reading, so that nothing waits unseen
        calls = self._calls
        while calls:
            function, args = calls.popleft()
            function(*args)


class _Pending:
    __slots__ = ("name", "future", "is_query", "records", "error")

    def __init__(self, name, future, is_query):
        self.name, self.future, self.is_query = name, future, is_query
        self.records = []
        self.error = None


def _make_bridge_method(name, shape):
    """A callback of the bridge: the worker thread's part of the answers (the
    returns are queued by the binding)."""
    if shape == "rsp":
        def method(self, record, rsp_info, request_id, is_last):
            self._post(self._on_response, request_id, record, rsp_info, is_last)
    elif shape == "error":
        def method(self, rsp_info, request_id, is_last):
            self._post(self._on_response, request_id, None, rsp_info, is_last)
    else:
        return None
    method.__name__ = name
    return method


class _Bridge(TraderCallback):
    """Runs on the library's worker thread and hands over to the loop."""

    def __init__(self, owner, inbox):
        self._post = inbox.post
        self._on_response = owner._on_response
        self._owner = owner

    def on_connection_up(self):
        self._post(self._owner._on_up)

    def on_connection_lost(self, reason):
        self._post(self._owner._on_lost, reason)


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


def answer_callback(request):
    """The callback that answers a request: req_order_insert is answered by
    on_rsp_order_insert."""
    return "on_rsp_" + request[4:]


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
    loop; use it from that loop only. With login (a ReqUserLoginField) it
    logs in on every connection: start() returns once the first login has
    been answered, and after a reconnection it logs in again by itself.
    topic_buffer is the number of returns each topic keeps."""

    def __init__(self, flow_path="", *, fronts=(), private=None, public=None, user=None,
                 for_quote=None, heartbeat_timeout=None, login=None, topic_buffer=TOPIC_BUFFER):
        self._loop = asyncio.get_running_loop()
        self._api = TraderApi(flow_path)
        self._request_ids = itertools.count(1)
        self._pending = {}
        self._topics = {}
        self._topic_buffer = topic_buffer
        self._connected = asyncio.Event()
        self._down = asyncio.Event()
        self._down.set()
        self._lost_reason = None
        self._login_record = login
        self._login = self._loop.create_future()
        self._tasks = set()
        self._closed = False
        self._api.set_callback(_Bridge(self, _Inbox(self._loop)))
        for front in fronts:
            self._api.add_front(front)
        for subscribe, resume, topic_id in ((self._api.subscribe_private, private, 2),
                                            (self._api.subscribe_public, public, 3),
                                            (self._api.subscribe_user, user, 5),
                                            (self._api.subscribe_for_quote, for_quote, 6)):
            if resume is not None:
                subscribe(ResumeType(resume))
                self.topic(topic_id)
        if heartbeat_timeout is not None:
            self._api.set_heartbeat_timeout(heartbeat_timeout)
        # Last, once nothing above can raise: the pipe is closed by close().
        self._wake_pipe = os.pipe()
        for end in self._wake_pipe:
            os.set_blocking(end, False)
        self._loop.add_reader(self._wake_pipe[0], self._take_returns)
        self._api._queue_returns(self._wake_pipe[1], topic_buffer)

    @property
    def api(self):
        """The TraderApi underneath, for the operations not wrapped here."""
        return self._api

    @property
    def connected(self):
        return self._connected.is_set()

    async def start(self):
        """init() and the wait for the first connection, and for the answer
        of its login when login was given (ResponseError when refused)."""
        self._api.init()
        await self.wait_connected()
        if self._login_record is not None:
            try:
                await self.wait_logged_in()
            except BaseException:
                await self.close()
                raise

    async def wait_connected(self):
        """Returns once a connection is up (at once when one is)."""
        await self._connected.wait()

    async def wait_connection_lost(self):
        """Returns once there is no connection (at once when there is none):
        the reason of the last loss, None before the first."""
        await self._down.wait()
        return self._lost_reason

    async def wait_logged_in(self):
        """The answer of the login of the current connection, once it came
        (with login given); raises the ResponseError of a refused login, and
        ConnectionLost(None) once closed. A connection lost on the way is
        waited over: the next one logs in again."""
        if self._login_record is None:
            raise RuntimeError("no login was given to this AsyncTraderApi")
        return await asyncio.shield(self._login)

    async def close(self):
        """Releases the API object (off the loop, since it may wait for the
        worker thread). Pending and later requests fail with
        ConnectionLost(None); the topic iterators end once they have read
        what was kept."""
        if self._closed:
            return
        self._closed = True
        self._fail_pending(None)
        _fail_quietly(self._login, ConnectionLost(None))
        await self._loop.run_in_executor(None, self._api.release)
        self._take_returns()  # the last ones, queued before the end
        self._loop.remove_reader(self._wake_pipe[0])
        for end in self._wake_pipe:
            os.close(end)
        self._connected.clear()
        self._down.set()
        for topic in list(self._topics.values()):
            topic.end()

    async def __aenter__(self):
        await self.start()
        return self

    async def __aexit__(self, *exc_info):
        await self.close()

    def topic(self, topic_id):
        """The returns of the topic (2 private, 3 public, 5 user, 6 quote
        requests) from the start of this object on: records, and ErrorReturn
        for error returns. Any thread."""
        topic = self._topics.get(topic_id)
        if topic is None:
            topic = self._topics.setdefault(topic_id, Topic(self._loop, self._topic_buffer))
            if self._closed:
                topic.end()
        return topic

    async def _request(self, request, record, is_query):
        if self._closed:
            raise ConnectionLost(None)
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
    def _take_returns(self):
        try:
            os.read(self._wake_pipe[0], 4096)
        except BlockingIOError:
            pass  # no wake: the close's own last look
        returns = self._api._take_returns()
        topics = self._topics
        for topic_id, name, record, rsp_info in returns:
            topic = topics.get(topic_id) or self.topic(topic_id)
            topic.put(record if name is None else ErrorReturn(name, record, rsp_info))

    def _on_up(self):
        if self._closed:
            return
        self._connected.set()
        self._down.clear()
        if self._login_record is not None:
            task = self._loop.create_task(self._log_in())
            self._tasks.add(task)
            task.add_done_callback(self._tasks.discard)

    def _on_lost(self, reason):
        if self._closed:
            return  # the release's own close: close() has failed what waited
        self._lost_reason = reason
        self._connected.clear()
        self._down.set()
        self._fail_pending(reason)
        if self._login.done():
            self._login = self._loop.create_future()  # for the next connection
        logger.warning("connection lost: %s (%#x)", _ovixtrader.reason_text(reason), reason)

    async def _log_in(self):
        login = self._login
        try:
            answer = await self._request("req_user_login", self._login_record, False)
        except ConnectionLost:
            return  # the next connection logs in again
        except (ResponseError, RequestError) as error:
            logger.warning("the login was refused: %s", error)
            _fail_quietly(login, error)
            return
        if not login.done():
            login.set_result(answer)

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


for _request, _record_class in _ovixtrader._requests:
    _name, _method = _request_method(_request, _record_class)
    setattr(AsyncTraderApi, _name, _method)

for _name, _topic_id in TOPICS.items():
    setattr(AsyncTraderApi, _name, lambda self, _topic_id=_topic_id: self.topic(_topic_id))
    getattr(AsyncTraderApi, _name).__name__ = _name
