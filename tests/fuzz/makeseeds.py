#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*,
each laid out byte by byte as the wire and the files have it. Run it again
after a change of layout; findings (finding-*) are kept as they are."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "seed-" + name), "wb") as f:
        f.write(data)


def text(value, size):
    """A text member: its bytes, zero-padded to the member's size."""
    return value.encode().ljust(size, b"\0")[:size]


def field(fid, data):
    """A field frame: FID and length (big-endian 16-bit each), then the data."""
    return struct.pack(">HH", fid, len(data)) + data


def ftdc(tid, fields, series=0, number=0, chain=b"L", request=0):
    """An FTDC package: the 20-byte header, then the field frames."""
    content = b"".join(fields)
    header = struct.pack(">BcHIIHHI", 1, chain, series, tid, number, len(fields),
                         len(content), request)
    return header + content


def zero_run(data):
    """The zero-run encoding: E0 b for E0..EF, E1..EF for 1 to 15 zeros."""
    out = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if 0xE0 <= c <= 0xEF:
            out += bytes([0xE0, c])
            i += 1
        elif c == 0:
            n = 1
            while n < 15 and i + n < len(data) and data[i + n] == 0:
                n += 1
            out.append(0xE0 | n)
            i += n
        else:
            out.append(c)
            i += 1
    return bytes(out)


def framed(package, compressed=False):
    """Framing (type 2, no extension, content length), then the compression
    header (type 1, method 0 or 3), then the package."""
    body = bytes([1, 3]) + zero_run(package) if compressed else bytes([1, 0]) + package
    return struct.pack(">BBH", 2, 0, len(body)) + body


HEARTBEAT = bytes([0x00, 0x02, 0x00, 0x00, 0x05, 0x00])
HEARTBEAT_INTERVAL = bytes([0x00, 0x06, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x27])


def rsp_info(error_id=0, message="ok"):
    return field(0x3001, struct.pack(">i", error_id) + text(message, 81))


def login_field(day, data_centre=7):
    data = (text(day, 9) + text("EXA", 11) + text("u1", 16) + text("09:00:00", 9) +
            text("1", 21) + text("OVIX", 61) + struct.pack(">iii", data_centre, 0, 0))
    return field(0x3002, data)


def order_field(sys_id):
    data = bytearray(379)
    data[0:11] = text("EXA", 11)
    data[22:53] = text(sys_id, 31)
    data[88:119] = text("ab2701", 31)
    return field(0x3031, bytes(data))


def dissemination(series, number):
    return field(0x3033, struct.pack(">ii", series, number))


def market_data_update(instrument):
    update_time = field(0x3050, text(instrument, 31) + text("09:30:00", 9) + struct.pack(">i", 5))
    best_price = field(0x3045, struct.pack(">dIdI", 101.5, 3, 101.0, 4))
    return [update_time, best_price]


def receivepath():
    login = framed(ftdc(0x5002, [login_field("20270105"), rsp_info()], request=1))
    orders = b"".join(framed(ftdc(0x5033, [order_field(str(n))], series=2, number=n))
                      for n in (1, 2))
    seeds = {
        "heartbeats": HEARTBEAT + HEARTBEAT_INTERVAL + HEARTBEAT,
        "login-then-private-orders": login + orders,
        "dialog-response": framed(ftdc(0x5021, [rsp_info(3, "refused")], series=1, number=1,
                                       request=1)),
        "query-chain": framed(ftdc(0x5042, [order_field("7")], series=4, number=1,
                                   chain=b"C")) +
                       framed(ftdc(0x5042, [order_field("8")], series=4, number=2)),
        "compressed-order": framed(ftdc(0x5033, [order_field("1")], series=2, number=1),
                                   compressed=True),
        "market-data-update": framed(ftdc(0x5070, market_data_update("ab2701"), series=7,
                                          number=1)),
        "market-data-full": framed(ftdc(0x5071, [], request=9)),
        "start-number-largest-int": framed(ftdc(0x5031, [dissemination(2, 0x7FFFFFFF)])) +
                                    framed(ftdc(0x5033, [order_field("x")], series=2,
                                                number=0x80000000)),
        "gap-then-more": orders[:len(orders) // 2] +
                         framed(ftdc(0x5033, [order_field("3")], series=2, number=3)) + login,
        "bad-extension-length": bytes([0x02, 0x01, 0x00, 0x00]) + login,
        "bad-ftdc-length": struct.pack(">BBH", 2, 0, 22) + bytes([1, 0]) +
                           ftdc(0x5033, [])[:14] + struct.pack(">HI", 5, 0),
        "login-new-day-with-comma": framed(ftdc(0x5002, [login_field("2027,106"), rsp_info()])),
    }
    for name, stream in seeds.items():
        write("receivepath", name, b"\0" + stream)
    # The same streams cut into small reads.
    write("receivepath", "login-then-private-orders-split", b"\3" + seeds["login-then-private-orders"])
    write("receivepath", "compressed-order-bytewise", b"\1" + seeds["compressed-order"])


def nameserver():
    reply = b"tcp://127.0.0.1:2001\r\nssl://127.0.0.1:2002\0"
    write("nameserver", "two-fronts", b"\0" + reply)
    write("nameserver", "two-fronts-split", b"\2" + reply)
    write("nameserver", "reply-then-more-bytes", b"\0" + reply + b"y" * 1500)
    write("nameserver", "blank-and-bad-lines", b"\0" + b"\r\n tcp://1.2.3.4:5 \t\nx://y:1\ntcp://1.2.3.4:0\n\0")
    write("nameserver", "too-long", b"\0" + b"x" * 1100)
    write("nameserver", "unfinished", b"\0tcp://127.0.0.1:2")


def zerorun():
    write("zerorun", "tokens", struct.pack(">H", 64) + bytes([0xEF, 0xE1, 0xE0, 0xE5, 0x41, 0xDF, 0xF0]))
    write("zerorun", "ends-in-escape", struct.pack(">H", 64) + bytes([0x41, 0xE0]))
    write("zerorun", "too-small", struct.pack(">H", 3) + bytes([0xEF, 0x00, 0x00, 0xE7]))
    write("zerorun", "empty", struct.pack(">H", 0))


def csvparser():
    for name, line in {
        "three-fields": b"1,ABC,25\n",
        "quoted": b"\"a,\"\"b\",c\r\n",
        "unclosed": b"1,\"2024",
        "trailing": b"\"a\"b,c",
        "empty": b"",
        "long-field": b"1," + b"2" * 120 + b",3",
    }.items():
        write("csvparser", name, line)


def servicename():
    for name, location in {
        "tcp": b"tcp://127.0.0.1:39901",
        "ssl-with-rest": b"ssl://127.0.0.1:39902/x",
        "kind-alone": b"tcp",
        "no-port": b"tcp://127.0.0.1",
        "port-text": b"tcp://127.0.0.1:abc",
        "port-past-int": b"tcp://127.0.0.1:99999999999/r/s",
    }.items():
        write("servicename", name, location)


def countfile():
    for name, (phase, count, content) in {
        "saved": (3, 120, b"    0,         0\n"),
        "short-line": (1, 5, b"12,34\n"),
        "past-the-largest-int": (0, 0x7FFFFFFF, b"3,2147483648\n"),
        "most-negative": (0, -2**31, b"    1,-2147483648\n"),
        "garbage": (9, 9, b"garbage"),
    }.items():
        write("countfile", name, struct.pack(">Hi", phase, count) + content)


def resumefile():
    for name, (content, data_centre, day) in {
        "good": (b"1,20240105,3\n", 5, b"20270105"),
        "quoted": (b"1,\"20240105\",3\r\n", 5, b"2027,105"),
        "quoted-comma": (b"1,\"2024,105\",3\n", -1, b"20270105\n"),
        "wrong-version": (b"2,20240105,3\n", 0, b""),
        "missing": (b"", 7, b"\"2027"),
    }.items():
        write("resumefile", name, bytes([len(content)]) + content + struct.pack(">i", data_centre) + day)


def timerheap():
    """The dispatcher clock at creation, then operations (see timerheap_fuzz.cpp)."""
    def set_timer(handler, timer, kind, value):
        return struct.pack(">BBBBH", 0, handler, timer, kind, value)

    def kill(handler, timer):
        return struct.pack(">BBB", 1, handler, timer)

    def step(ms):
        return struct.pack(">BH", 2, ms)

    def leap(ms):
        return struct.pack(">BI", 3, ms << 6)

    def react(handler, reaction, interval):
        return struct.pack(">BBBH", 4, handler, reaction, interval)

    def to_due(before):
        return struct.pack(">BB", 5, 1 if before else 0)

    for name, (base, ops) in {
        "two-timers-stepping": (0, [set_timer(0, 0, 0, 1000), set_timer(1, 1, 0, 300)]
                                + [step(250)] * 8),
        "kill-and-kill-all": (1000, [set_timer(2, 0, 0, 10), set_timer(2, 1, 0, 20), step(15),
                                     kill(2, 1), step(10), kill(2, 0), step(100)]),
        "rebase-near-the-wrap": (0xFFFFFF00, [set_timer(0, 0, 0, 1000), set_timer(1, 0, 2, 2),
                                              step(999), step(1), leap(0x3FFFFFF),
                                              leap(0x2000000), step(1000)]),
        "zero-and-negative-intervals": (5, [set_timer(3, 2, 0, 0), set_timer(3, 3, 1, 0xFFF6),
                                            step(1), step(0), step(3)]),
        "edges-after-a-rebase": (0, [set_timer(0, 0, 0, 700), set_timer(1, 2, 2, 3), leap(0x3FFFFFF),
                                     leap(0x3FFFFFF), to_due(True), to_due(False), to_due(True),
                                     to_due(False)]),
        "reactions": (77, [react(0, 1, 0), react(1, 2, 0), react(2, 3, 5), react(3, 4, 7),
                           set_timer(0, 0, 0, 5), set_timer(1, 0, 0, 5), set_timer(2, 0, 0, 5),
                           set_timer(3, 0, 0, 5)] + [step(5)] * 6 + [leap(0x3FFFFFF)] * 2),
    }.items():
        write("timerheap", name, struct.pack(">I", base) + b"".join(ops))


def tlsinput():
    """The server's newest version, then operations (see tlsinput_fuzz.cpp)."""
    def send(data):
        return bytes([0, len(data) - 1]) + data

    def inject(data):
        return bytes([1, len(data) - 1]) + data

    def read(size):
        return bytes([2, (size - 1) // 16])

    close = bytes([3])

    def client_write(size):
        return bytes([4, size - 1])

    # A TLS 1.2 application data record header and a handshake record header.
    app_record = bytes([0x17, 0x03, 0x03, 0x00, 0x20]) + bytes(0x20)
    handshake_record = bytes([0x16, 0x03, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00])
    for name, (version, ops) in {
        "data-in-small-reads": (0, [send(b"hello front"), read(1), read(3), read(16),
                                    send(bytes(200)), read(4096)]),
        "data-then-close": (1, [send(b"x" * 100), send(b"y" * 100), close, read(17), read(4096)]),
        "tls10-records-and-writes": (2, [send(b"abc" * 30), client_write(50), read(33),
                                         client_write(200), read(4096)]),
        "forged-application-record": (0, [send(b"before"), inject(app_record), read(4096),
                                          read(4096)]),
        "truncated-header": (1, [inject(bytes([0x17, 0x03])), read(16)]),
        "handshake-after-handshake": (1, [inject(handshake_record), send(b"after"), read(64)]),
        "held-input": (0, [send(bytes(range(256))), read(1), read(1), read(4096)]),
    }.items():
        write("tlsinput", name, bytes([version]) + b"".join(ops))


if __name__ == "__main__":
    receivepath()
    nameserver()
    zerorun()
    csvparser()
    servicename()
    countfile()
    resumefile()
    timerheap()
    tlsinput()
