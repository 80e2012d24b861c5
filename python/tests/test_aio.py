"""ovixtrader.aio against ovix-frontsim: awaited answers, the private topic
as an async iterator, errors as exceptions."""

import asyncio

import pytest

import ovixtrader
from ovixtrader import aio

from conftest import next_local_id


def run(coroutine):
    return asyncio.run(asyncio.wait_for(coroutine, 30))


def login_record(user="u1"):
    return ovixtrader.ReqUserLoginField(BrokerID="0001", UserID=user, Password="sample-" + user)


def order_record(investor="90001", direction="0", price=5000.0, volume=1):
    return ovixtrader.InputOrderField(
        BrokerID="0001", InvestorID=investor, InstrumentID="ab2701", OrderPriceType="2",
        Direction=direction, OffsetFlag="0", HedgeFlag="1", LimitPrice=price, Volume=volume,
        TimeCondition="3", VolumeCondition="1", UserOrderLocalID=next_local_id())


def connect(frontsim, tmp_path, user="u1"):
    return aio.AsyncTraderApi(str(tmp_path / user) + "-", fronts=[frontsim.front],
                              private=ovixtrader.ResumeType.RESTART)


def test_login_order_and_the_private_topic(frontsim, tmp_path):
    async def scenario():
        async with connect(frontsim, tmp_path) as api:
            login = await api.login(login_record())
            assert login.TradingDay == "20270104" and login.UserID == "u1"
            echoed = await api.order_insert(order_record())
            assert isinstance(echoed, ovixtrader.InputOrderField) and echoed.OrderSysID
            async for item in api.private_topic():
                if isinstance(item, ovixtrader.OrderField) and item.OrderSysID == echoed.OrderSysID:
                    return item

    order = run(scenario())
    assert order.Volume == 1 and order.VolumeRemain == 1 and order.LimitPrice == 5000.0


def test_queries_answer_lists_and_refusals_raise(frontsim, tmp_path):
    async def scenario():
        async with connect(frontsim, tmp_path) as api:
            with pytest.raises(aio.ResponseError) as refused:
                await api.login(ovixtrader.ReqUserLoginField(BrokerID="0001", UserID="u1",
                                                             Password="not-it"))
            assert refused.value.error_id != 0
            await api.login(login_record())
            for _ in range(2):
                await api.order_insert(order_record())
            with pytest.raises(aio.ResponseError) as error:
                await api.order_insert(order_record(price=9999.0))
            assert error.value.error_id != 0 and error.value.records[0].LimitPrice == 9999.0
            orders = await api.qry_order(ovixtrader.QryOrderField(BrokerID="0001"))
            assert len(orders) == 2 and all(isinstance(o, ovixtrader.OrderField) for o in orders)
            # The error return of the refused order is on the private topic.
            async for item in api.private_topic():
                if isinstance(item, aio.ErrorReturn):
                    return item

    error_return = run(scenario())
    assert error_return.name == "on_err_rtn_order_insert"
    assert error_return.rsp_info.ErrorID != 0 and error_return.record.LimitPrice == 9999.0


def test_without_a_connection_a_request_raises_request_error(tmp_path):
    async def scenario():
        api = aio.AsyncTraderApi(str(tmp_path) + "/")
        with pytest.raises(aio.RequestError) as error:
            await api.qry_order(ovixtrader.QryOrderField())
        await api.close()
        return error.value.result

    assert run(scenario()) == ovixtrader.RequestResult.NO_CONNECTION


def test_a_lost_connection_fails_the_awaited_request_and_the_next_one_is_awaited(
        frontsim, tmp_path):
    async def scenario():
        async with connect(frontsim, tmp_path) as api:
            await api.login(login_record())
            frontsim.admin("silence on")
            pending = asyncio.ensure_future(api.order_insert(order_record()))
            await asyncio.sleep(0)
            frontsim.admin("close all")
            with pytest.raises(aio.ConnectionLost) as lost:
                await pending
            assert not api.connected
            frontsim.admin("silence off")
            await api.wait_connected()  # the library reconnects 5 s later
            await api.login(login_record())
            assert (await api.order_insert(order_record())).OrderSysID
            return lost.value.reason

    assert run(scenario()) != 0


def test_close_ends_the_topic_iterators(frontsim, tmp_path):
    async def scenario():
        api = connect(frontsim, tmp_path)
        await api.start()
        await api.login(login_record())

        order_seen = asyncio.Event()

        async def drain():
            items = []
            async for item in api.private_topic():
                items.append(item)
                if isinstance(item, ovixtrader.OrderField):
                    order_seen.set()
            return items

        reader = asyncio.ensure_future(drain())
        await api.order_insert(order_record())
        # The order's return follows its answer; close only once it has come,
        # so that what is checked is the iterator's end, not a race with it.
        await asyncio.wait_for(order_seen.wait(), 10)
        await api.close()
        return await asyncio.wait_for(reader, 10)

    items = run(scenario())
    assert any(isinstance(item, ovixtrader.OrderField) for item in items)


async def wait_until(predicate, timeout=10.0):
    deadline = asyncio.get_running_loop().time() + timeout
    while not predicate():
        assert asyncio.get_running_loop().time() < deadline, "condition not met in time"
        await asyncio.sleep(0.005)


def test_a_topic_nobody_reads_keeps_its_newest_returns_and_counts_the_others(frontsim, tmp_path):
    async def scenario():
        async with aio.AsyncTraderApi(str(tmp_path) + "/", fronts=[frontsim.front],
                                      private=ovixtrader.ResumeType.RESTART,
                                      login=login_record(), topic_buffer=3) as api:
            sent = [(await api.order_insert(order_record(price=4990.0 + n))).OrderSysID
                    for n in range(5)]
            topic = api.private_topic()
            await wait_until(lambda: topic.dropped == 2)
            kept = []
            async for order in topic:
                kept.append(order.OrderSysID)
                if len(kept) == 3:
                    return sent, kept, topic.size

    sent, kept, size = run(scenario())
    assert kept == sent[2:] and size == 3


def test_after_a_simulator_restart_the_loss_is_awaited_and_the_login_made_again(
        frontsim, tmp_path):
    async def scenario():
        async with aio.AsyncTraderApi(str(tmp_path) + "/", fronts=[frontsim.front],
                                      private=ovixtrader.ResumeType.RESUME,
                                      login=login_record()) as api:
            first = await api.wait_logged_in()
            before = await api.order_insert(order_record())
            lost = asyncio.ensure_future(api.wait_connection_lost())
            await asyncio.sleep(0)
            assert not lost.done()
            await asyncio.get_running_loop().run_in_executor(None, frontsim.restart)
            reason = await lost
            assert not api.connected
            await api.wait_connected()  # the library tries again 5 s later
            second = await api.wait_logged_in()  # the helper logged in by itself
            after = await api.order_insert(order_record())
            return reason, first, second, before.OrderSysID, after.OrderSysID

    reason, first, second, before, after = run(scenario())
    assert reason is ovixtrader.Reason.READ_FAILED
    assert first.UserID == second.UserID == "u1" and second is not first
    assert after and after != before


def test_close_fails_pending_and_later_requests_with_no_reason(frontsim, tmp_path):
    async def scenario():
        api = connect(frontsim, tmp_path)
        await api.start()
        await api.login(login_record())
        frontsim.admin("silence on")
        pending = asyncio.ensure_future(api.order_insert(order_record()))
        await asyncio.sleep(0.05)
        await api.close()
        with pytest.raises(aio.ConnectionLost) as failed:
            await pending
        with pytest.raises(aio.ConnectionLost) as later:
            await api.qry_order(ovixtrader.QryOrderField())
        assert await api.wait_connection_lost() is None  # no loss before the close
        return failed.value.reason, later.value.reason

    assert run(scenario()) == (None, None)
