"""The order round trip (req_order_insert to on_rsp_order_insert) and the
private-topic replay rate into Python callbacks and into an asyncio loop
(ovixtrader.aio's private_topic()), beside the same figures of the C++ API
measured in the same run against the same fronts (build/bench/traderapi_bench
and build/bench/ovix-benchfront), and beside a bare Python loop over as many
records doing what the consumers do with each.

Usage: PYTHONPATH=BUILD_DIR/python bench.py [--build BUILD_DIR] [--replay-only]
(make bench-python)"""

import argparse
import asyncio
import json
import os
import statistics
import subprocess
import tempfile
import threading
import time

import ovixtrader
from ovixtrader import aio

# As in the C++ benchmark: 10,000 orders, one every 2.5 ms, and 1,000,000 returns.
ORDERS = 10000
PACE = 0.0025
RETURNS = 1000000


class Front:
    """ovix-benchfront in one of its modes, on a port the system assigns."""

    def __init__(self, build, *mode):
        self.process = subprocess.Popen(
            [os.path.join(build, "bench", "ovix-benchfront"), *mode],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        while not line.startswith("port "):  # the front's own lines come first
            line = self.process.stdout.readline()
        self.address = "tcp://127.0.0.1:" + line.split()[1]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class Timing(ovixtrader.TraderCallback):
    def __init__(self, returns=0):
        self.up = threading.Event()
        self.answered = threading.Event()
        self.answered_id = 0
        self.answered_at = 0.0
        self.returns = returns
        self.count = 0
        self.started_at = 0.0
        self.replayed = threading.Event()
        self.replayed_at = 0.0

    def on_connection_up(self):
        self.started_at = time.perf_counter()
        self.up.set()

    def on_rsp_order_insert(self, record, rsp_info, request_id, is_last):
        self.answered_at = time.perf_counter()
        self.answered_id = request_id
        self.answered.set()

    def on_rtn_order(self, record):
        self.count += 1
        if self.count == self.returns:
            self.replayed_at = time.perf_counter()
            self.replayed.set()


def fresh_flow(name):
    flow = f"/tmp/ovix_pybench_{name}_"
    for file in ("Private.con", "TraderApiresume.con"):
        if os.path.exists(flow + file):
            os.remove(flow + file)
    return flow


def connect(front, callback, name):
    api = ovixtrader.TraderApi(fresh_flow(name))
    api.set_callback(callback)
    api.add_front(front.address)
    api.subscribe_private(ovixtrader.ResumeType.RESTART)
    api.init()
    if not callback.up.wait(10):
        raise RuntimeError("no connection to " + front.address)
    return api


def sleep_until(moment):
    delay = moment - time.perf_counter()
    if delay > 0:
        time.sleep(delay)


def python_round_trip(build, orders):
    front = Front(build, "roundtrip")
    timing = Timing()
    api = connect(front, timing, "roundtrip")
    order = ovixtrader.InputOrderField(
        BrokerID="0001", ExchangeID="EXA", InvestorID="00012345", UserID="trader01",
        InstrumentID="ab2701", UserOrderLocalID="000000000042", OrderPriceType="2",
        Direction="0", OffsetFlag="0", HedgeFlag="1", LimitPrice=5123.0, Volume=3,
        TimeCondition="3", VolumeCondition="1", MinVolume=1, StopPrice=0.0,
        ForceCloseReason="0")
    samples = []
    slot = time.perf_counter()
    for request_id in range(1, orders + 1):
        sleep_until(slot)
        timing.answered.clear()
        start = time.perf_counter()
        if api.req_order_insert(order, request_id) != 0:
            raise RuntimeError("order refused")
        slot = start + PACE
        sleep_until(slot)
        while timing.answered_id != request_id:
            timing.answered.wait(1)
        samples.append((timing.answered_at - start) * 1e6)
    api.release()
    front.close()
    return samples


def python_replay(build, returns):
    front = Front(build, "replay", str(returns))
    timing = Timing(returns)
    api = connect(front, timing, "replay")
    if not timing.replayed.wait(600):
        raise RuntimeError(f"{timing.count} of {returns} returns")
    rate = returns / (timing.replayed_at - timing.started_at)
    api.release()
    front.close()
    return rate


def asyncio_replay(build, returns):
    """Items/s from init() to the last return read by an async for, and the
    returns the topic dropped meanwhile."""
    front = Front(build, "replay", str(returns))

    async def consume():
        api = aio.AsyncTraderApi(fresh_flow("aio"), fronts=[front.address],
                                 private=ovixtrader.ResumeType.RESTART)
        started = time.perf_counter()
        await api.start()
        topic = api.private_topic()
        count = 0
        async for item in topic:
            if isinstance(item, ovixtrader.OrderField):
                count += 1
            if count + topic.dropped >= returns:
                break
        ended = time.perf_counter()
        await api.close()
        return returns / (ended - started), topic.dropped

    try:
        return asyncio.run(asyncio.wait_for(consume(), 600))
    finally:
        front.close()


def bare_loop(returns):
    """Items/s of a Python loop over a list of as many records, counting them
    as the consumers do."""
    records = [ovixtrader.OrderField()] * returns
    started = time.perf_counter()
    count = 0
    for item in records:
        if isinstance(item, ovixtrader.OrderField):
            count += 1
    return count / (time.perf_counter() - started)


def cpp_figures(build, replay_only):
    with tempfile.NamedTemporaryFile(suffix=".json") as output:
        subprocess.run(
            [os.path.join(build, "bench", "traderapi_bench"),
             "--benchmark_filter=" + ("" if replay_only else "BM_OrderRoundTrip|")
             + "BM_PrivateTopicReplayAndMemory",
             "--benchmark_out=" + output.name, "--benchmark_out_format=json"],
            capture_output=True, check=True)
        results = json.load(output)
    figures = {}
    for benchmark in results["benchmarks"]:
        figures[benchmark["name"].split("/")[0]] = benchmark
    replay = figures["BM_PrivateTopicReplayAndMemory"]
    assert replay["name"].endswith(f"/{RETURNS}/iterations:1"), replay["name"]
    if replay_only:
        return None, None, replay["callbacks_per_s"]
    round_trip = figures["BM_OrderRoundTrip"]
    assert round_trip["name"].endswith(f"/{ORDERS}/iterations:1"), round_trip["name"]
    return round_trip["median_us"], round_trip["p99_us"], replay["callbacks_per_s"]


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--replay-only", action="store_true",
                        help="the replay figures only, without the round trip (about 25 s)")
    options = parser.parse_args()
    cpp_median, cpp_p99, cpp_rate = cpp_figures(options.build, options.replay_only)
    print(f"{'':38}{'Python':>12}{'C++':>12}{'difference':>14}")
    if not options.replay_only:
        samples = python_round_trip(options.build, ORDERS)
        median, p99 = statistics.median(samples), percentile(samples, 0.99)
        print(f"{'order round trip, median (us)':38}{median:12.1f}{cpp_median:12.1f}"
              f"{median - cpp_median:+14.1f}")
        print(f"{'order round trip, p99 (us)':38}{p99:12.1f}{cpp_p99:12.1f}"
              f"{p99 - cpp_p99:+14.1f}")
    rate = python_replay(options.build, RETURNS)
    print(f"{'private-topic replay (callbacks/s)':38}{rate:12.0f}{cpp_rate:12.0f}"
          f"{rate / cpp_rate:13.2f}x")
    aio_rate, dropped = asyncio_replay(options.build, RETURNS)
    print(f"{'private-topic replay (asyncio items/s)':38}{aio_rate:12.0f}{cpp_rate:12.0f}"
          f"{aio_rate / cpp_rate:13.2f}x   ({dropped} dropped)")
    loop_rate = bare_loop(RETURNS)
    print(f"{'bare Python loop (items/s)':38}{loop_rate:12.0f}")
    print(f"callbacks / bare loop {rate / loop_rate:.2f}x, "
          f"asyncio / bare loop {aio_rate / loop_rate:.2f}x")


if __name__ == "__main__":
    main()
