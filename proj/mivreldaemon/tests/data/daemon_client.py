# A client of the daemon's local protocol written from its description alone: type 2 requests
# little-endian, type 8 requests big-endian, every reply checked byte for byte.
# Usage: daemon_client.py PORT SCENARIO [ARGS...]; prints what the scenario found, exits 1 on a
# mismatch.
import socket
import struct
import sys


def connect(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def recv_exact(s, n):
    data = b""
    while len(data) < n:
        piece = s.recv(n - len(data))
        if not piece:
            raise SystemExit("connection closed after %d of %d bytes" % (len(data), n))
        data += piece
    return data


def send_split(s, data):
    # One write per byte: the server must gather each field.
    for b in data:
        s.sendall(bytes([b]))


def expect(got, want, what):
    if got != want:
        print("%s: got %s, want %s" % (what, got.hex(), want.hex()))
        sys.exit(1)


def text(order, t):
    return struct.pack(order + "i", len(t)) + t


def read_message(s, order):
    sender = recv_exact(s, struct.unpack(order + "i", recv_exact(s, 4))[0])
    binary, stamp = struct.unpack(order + "?q", recv_exact(s, 9))
    count_bytes = recv_exact(s, 4)
    payload = recv_exact(s, struct.unpack(order + "i", count_bytes)[0])
    return sender, binary, stamp, count_bytes, payload


def main():
    port = int(sys.argv[1])
    scenario = sys.argv[2]
    args = sys.argv[3:]
    s = connect(port) if scenario != "decode-udh" else None
    if scenario == "unknown-and-taken":
        s.sendall(bytes([2, 9]))
        expect(recv_exact(s, 4), bytes.fromhex("01400080"), "unknown sub-command")
        # Type 5 is skipped; the same connection then answers the taken list, twice alike.
        s.sendall(bytes([5]) + bytes([2, 6]) + struct.pack("<q", 42))
        expect(recv_exact(s, 1), b"\x01", "taken 42")
        s.sendall(bytes([2, 6]) + struct.pack("<q", 42))
        expect(recv_exact(s, 1), b"\x01", "taken 42 again")
        s.sendall(bytes([2, 6]) + struct.pack("<q", 43))
        expect(recv_exact(s, 1), b"\x00", "not taken 43")
        print("ok")
    elif scenario == "open":
        s.sendall(bytes([2, 1]) + struct.pack("<ii", int(args[0]), int(args[1])))
        print(recv_exact(s, 4).hex())
    elif scenario == "close":
        s.sendall(bytes([2, 2]) + struct.pack("<i", int(args[0])))
        print(recv_exact(s, 4).hex())
    elif scenario == "find":
        s.sendall(bytes([2, 5]) + struct.pack("<i", int(args[0])))
        by_port = struct.unpack("<i", recv_exact(s, 4))[0]
        s.sendall(bytes([2, 4]) + struct.pack("<q", int(args[1])))
        by_time = struct.unpack("<i", recv_exact(s, 4))[0]
        print(by_port, by_time)
    elif scenario == "receive":
        send_split(s, bytes([2, 3]) + struct.pack("<i", int(args[0])))
        status = recv_exact(s, 4)
        if status != bytes(4):
            print(status.hex())
            return
        sender, binary, stamp, count_bytes, payload = read_message(s, "<")
        print(sender.decode(), int(binary), stamp, (count_bytes + payload).hex())
    elif scenario == "truncated":
        # Half a port, then the end of the stream: the server closes this connection only.
        s.sendall(bytes([2, 1, 0x88, 0x13]))
        s.shutdown(socket.SHUT_WR)
        print("closed" if s.recv(1) == b"" else "answered")
    elif scenario == "send":
        url, binary, data = args[0].encode(), int(args[1]), bytes.fromhex(args[2])
        send_split(s, bytes([8, 1]) + text(">", url) + bytes([binary]) + text(">", data))
        print(recv_exact(s, 1).hex())
    elif scenario == "wait":
        s.sendall(bytes([8, 2]) + text(">", args[0].encode()))
        status = recv_exact(s, 1)
        if status != b"\x00":
            print(status.hex())
            return
        sender, binary, stamp, count_bytes, payload = read_message(s, ">")
        print(sender.decode(), int(binary), stamp, (count_bytes + payload).hex())
    elif scenario == "decode-udh":
        # TS 23.040 user-data header: its length byte, then elements (IEI, length, data).
        udh = bytes.fromhex(args[0])
        if udh[0] != len(udh) - 1:
            raise SystemExit("UDHL %d for %d bytes" % (udh[0], len(udh)))
        found, at = [], 1
        while at < len(udh):
            iei, length = udh[at], udh[at + 1]
            data = udh[at + 2 : at + 2 + length]
            if iei == 0x05:
                found.append("ports=%d,%d" % struct.unpack(">HH", data))
            elif iei == 0x00:
                found.append("concat=%d,%d,%d" % tuple(data))
            at += 2 + length
        print(" ".join(found))
    else:
        raise SystemExit("unknown scenario " + scenario)


main()
