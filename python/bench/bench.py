"""The order round trip (req_order_insert to on_rsp_order_insert) and the
private-topic replay rate into Python callbacks, each beside the same figure
of the C++ API measured in the same run against the same fronts
(build/bench/traderapi_bench and build/bench/ovix-benchfront).

Usage: PYTHONPATH=BUILD_DIR/python bench.py [--build BUILD_DIR]  (make bench-python)"""

import argparse
import json
import os
import statistics
import subprocess
import tempfile
import threading
import time

import ovixtrader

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


def connect(front, callback, name):
    flow = f"/tmp/ovix_pybench_{name}_"
    for file in ("Private.con", "TraderApiresume.con"):
        if os.path.exists(flow + file):
            os.remove(flow + file)
    api = ovixtrader.TraderApi(flow)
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


def cpp_figures(build):
    with tempfile.NamedTemporaryFile(suffix=".json") as output:
        subprocess.run(
            [os.path.join(build, "bench", "traderapi_bench"),
             "--benchmark_filter=BM_OrderRoundTrip|BM_PrivateTopicReplayAndMemory",
             "--benchmark_out=" + output.name, "--benchmark_out_format=json"],
            capture_output=True, check=True)
        results = json.load(output)
    figures = {}
    for benchmark in results["benchmarks"]:
        figures[benchmark["name"].split("/")[0]] = benchmark
    round_trip = figures["BM_OrderRoundTrip"]
    replay = figures["BM_PrivateTopicReplayAndMemory"]
    assert round_trip["name"].endswith(f"/{ORDERS}/iterations:1"), round_trip["name"]
    assert replay["name"].endswith(f"/{RETURNS}/iterations:1"), replay["name"]
    return round_trip["median_us"], round_trip["p99_us"], replay["callbacks_per_s"]


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    options = parser.parse_args()
    cpp_median, cpp_p99, cpp_rate = cpp_figures(options.build)
    samples = python_round_trip(options.build, ORDERS)
    rate = python_replay(options.build, RETURNS)
    median, p99 = statistics.median(samples), percentile(samples, 0.99)
    print(f"{'':34}{'Python':>12}{'C++':>12}{'difference':>14}")
    print(f"{'order round trip, median (us)':34}{median:12.1f}{cpp_median:12.1f}"
          f"{median - cpp_median:+14.1f}")
    print(f"{'order round trip, p99 (us)':34}{p99:12.1f}{cpp_p99:12.1f}{p99 - cpp_p99:+14.1f}")
    print(f"{'private-topic replay (callbacks/s)':34}{rate:12.0f}{cpp_rate:12.0f}"
          f"{rate / cpp_rate:13.2f}x")


if __name__ == "__main__":
    main()
