#!/usr/bin/env python3
"""An independent reader and writer of the suite store's files, for the store's tests.

  suite_files.py seed OUT N        an index holding N preinstalled suites (category 1), ids 0..N-1
  suite_files.py index FILE        header, then one line per record in use
  suite_files.py categories FILE   one line per slot in use
  suite_files.py jdx FILE          the descriptor header, then one line per MIDlet entry
  suite_files.py raw FILE          one line per item: name, length, offset, data in hex
  suite_files.py mss FILE          domain, then the states
"""
import struct
import sys

HEADER = 256
PAGE = 15 * 256


def text(raw):
    return raw.split(b"\0", 1)[0].decode("utf-8", "replace")


def record(name, vendor, category, seq):
    r = bytearray(256)
    r[0] = 1
    r[1:1 + len(name)] = name
    r[65:65 + len(vendor)] = vendor
    r[129:132] = b"1.0"
    root = b"gfs://java/"
    r[145:145 + len(root)] = root
    r[209] = 2  # domain
    r[210] = category
    struct.pack_into("<I", r, 211, 1000 + seq)
    r[215] = 1  # ROM suite
    r[218] = 1
    struct.pack_into("<H", r, 219, seq)
    return bytes(r)


def seed(out, n):
    header = bytearray(HEADER)
    header[0:10] = b"SEEDHEADER"  # carried, never read
    pages = max(1, (n + 14) // 15)
    struct.pack_into("<hHH", header, 10, pages, n, n)
    header[16:256] = bytes((i * 7) & 0xFF for i in range(240))
    body = bytearray(pages * PAGE)
    for i in range(n):
        body[i * 256:(i + 1) * 256] = record(b"Pre%d" % i, b"Maker", 1, i)
    with open(out, "wb") as f:
        f.write(bytes(header) + bytes(body))


def index(path):
    data = open(path, "rb").read()
    pages, in_use, seq = struct.unpack_from("<hHH", data, 10)
    print("pages=%d inuse=%d next=%d size=%d" % (pages, in_use, seq, len(data)))
    for p in range(pages):
        for s in range(15):
            off = HEADER + p * PAGE + s * 256
            if off + 256 > len(data) or data[off] != 1:
                continue
            r = data[off:off + 256]
            jar, = struct.unpack_from("<I", r, 211)
            iseq, = struct.unpack_from("<H", r, 219)
            print("%d|%s|%s|%s|%s|%d|%d|%d|%d|%d|%d|%d|%d" % (
                p * 15 + s, text(r[1:65]), text(r[65:129]), text(r[129:145]), text(r[145:209]),
                r[209], r[210], jar, r[215], r[216], r[218], iseq, r[221]))


def categories(path):
    data = open(path, "rb").read()
    assert len(data) == 4096, len(data)
    mode, = struct.unpack_from("<i", data, 12)
    print("sig=%s mode=%d all=%s" % (text(data[0:11]), mode, text(data[16:96])))
    for s in range(1, 16):
        if data[s * 256] == 1:
            print("%d|%s" % (s - 1, text(data[s * 256 + 1:s * 256 + 65])))


def jdx(path):
    d = open(path, "rb").read()
    n = d[335]
    assert len(d) == 336 + 384 * n, (len(d), n)
    jad, jar = struct.unpack_from("<II", d, 324)
    print("%s|%s|%s|%s|%d|%d|%d.%d.%d|%d" % (text(d[0:64]), text(d[64:304]), d[304:320].hex(),
          d[320:324].decode("latin-1"), jad, jar, d[332], d[333], d[334], n))
    for i in range(n):
        e = d[336 + i * 384:336 + (i + 1) * 384]
        print("%s|%s|%s" % (text(e[0:256]), text(e[256:320]), text(e[320:384])))


def raw(path):
    d = open(path, "rb").read()
    m = d[0]
    total = 0
    for k in range(m):
        length, = struct.unpack_from("<I", d, 1 + k * 256)
        name = text(d[5 + k * 256:205 + k * 256])
        offset, = struct.unpack_from("<I", d, 205 + k * 256)
        assert offset == 1 + 256 * m + total, (k, offset)
        total += length
        print("%s|%d|%d|%s" % (name, length, offset, d[offset:offset + length].hex()))
    assert len(d) == 2 + 256 * m + total, len(d)


def mss(path):
    d = open(path, "rb").read()
    n = d[11]
    assert len(d) == 12 + 4 * n, len(d)
    print("%d|%s" % (d[10], ",".join("%x" % v for v in struct.unpack_from("<%dI" % n, d, 12))))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "seed":
        seed(sys.argv[2], int(sys.argv[3]))
    elif cmd == "index":
        index(sys.argv[2])
    elif cmd == "categories":
        categories(sys.argv[2])
    elif cmd == "jdx":
        jdx(sys.argv[2])
    elif cmd == "raw":
        raw(sys.argv[2])
    elif cmd == "mss":
        mss(sys.argv[2])
