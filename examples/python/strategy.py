"""A sample strategy on ovixtrader.aio: logs in, reads the account, buys one
lot of ab2701 a tick under the reference price, waits a few seconds for a
fill on the private topic and cancels what has not traded.

    python3 strategy.py tcp://127.0.0.1:17001 0001 demo sample-demo-password 90001

(against ovix-frontsim with tools/frontsim/frontsim.toml; see the README)."""

import asyncio
import sys

import ovixtrader
from ovixtrader import aio, codes

INSTRUMENT = "ab2701"
PRICE = 4999.0
WAIT_FOR_FILL = 3.0  # seconds


async def follow_order(api, order_sys_id):
    """The order's returns until it has traded in full or was cancelled."""
    async for item in api.private_topic():
        if isinstance(item, ovixtrader.TradeField) and item.OrderSysID == order_sys_id:
            print(f"trade {item.TradeID}: {item.TradeVolume} at {item.TradePrice}")
        elif isinstance(item, ovixtrader.OrderField) and item.OrderSysID == order_sys_id:
            print(f"order {order_sys_id}: status {item.OrderStatus}, traded {item.VolumeTraded}")
            if item.OrderStatus in (codes.ORDER_ALL_TRADED, codes.ORDER_CANCELLED):
                return item


async def run(front, broker, user, password, investor):
    async with aio.AsyncTraderApi("./flow-" + user + "-", fronts=[front],
                                  private=ovixtrader.ResumeType.LATEST) as api:
        login = await api.login(ovixtrader.ReqUserLoginField(
            BrokerID=broker, UserID=user, Password=password, UserProductInfo="strategy.py"))
        print(f"logged in, trading day {login.TradingDay}")
        for account in await api.qry_investor_account(
                ovixtrader.QryInvestorAccountField(BrokerID=broker, InvestorID=investor)):
            print(f"account {account.AccountID}: available {account.Available}")

        # Every order carries its own number: the one after the highest the
        # login reported for the day (this strategy's numbers are whole numbers).
        local_id = str(int(login.MaxOrderLocalID or "0") + 1)
        answer = await api.order_insert(ovixtrader.InputOrderField(
            BrokerID=broker, InvestorID=investor, InstrumentID=INSTRUMENT,
            UserOrderLocalID=local_id,
            OrderPriceType=codes.PRICE_LIMIT, Direction=codes.DIRECTION_BUY,
            OffsetFlag=codes.OFFSET_OPEN, HedgeFlag=codes.HEDGE_SPECULATION,
            LimitPrice=PRICE, Volume=1, TimeCondition=codes.TIME_GFD,
            VolumeCondition=codes.VOLUME_ANY))
        print(f"order {answer.OrderSysID} accepted")
        follow = asyncio.ensure_future(follow_order(api, answer.OrderSysID))
        done, _ = await asyncio.wait([follow], timeout=WAIT_FOR_FILL)
        if not done:
            await api.order_action(ovixtrader.OrderActionField(
                BrokerID=broker, InvestorID=investor, OrderSysID=answer.OrderSysID,
                ActionFlag=codes.ACTION_DELETE))
            print("not filled in time: cancel sent")
        final = await follow
        print(f"done: order {final.OrderSysID} ended with status {final.OrderStatus}")


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: strategy.py FRONT BROKER USER PASSWORD INVESTOR")
    try:
        asyncio.run(run(*sys.argv[1:]))
    except (aio.ResponseError, aio.RequestError, aio.ConnectionLost) as error:
        sys.exit(f"strategy.py: {error}")


if __name__ == "__main__":
    main()
