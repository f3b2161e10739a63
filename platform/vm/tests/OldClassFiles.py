#!/usr/bin/env python3
"""Turns class files into the older format: version 49 and no StackMapTable, so that the core
checks them by type inference instead of against their stack maps.

Usage: OldClassFiles.py INDIR OUTDIR   (every .class under INDIR, same relative paths)
"""
import os
import struct
import sys


def strip(data):
    at = 8
    count = struct.unpack_from(">H", data, at)[0]
    at += 2
    utf8 = {}
    index = 1
    while index < count:
        tag = data[at]
        if tag == 1:
            length = struct.unpack_from(">H", data, at + 1)[0]
            utf8[index] = data[at + 3:at + 3 + length].decode("utf-8", "replace")
            at += 3 + length
        elif tag in (5, 6):
            at += 9
            index += 1
        elif tag in (7, 8, 16):
            at += 3
        elif tag == 15:
            at += 4
        else:  # 3, 4, 9, 10, 11, 12, 18
            at += 5
        index += 1
    out = bytearray(data[:4]) + struct.pack(">HH", 0, 49) + data[8:at]

    def copy(n):
        nonlocal at
        out.extend(data[at:at + n])
        at += n

    def attributes(drop_maps):
        nonlocal at
        total = struct.unpack_from(">H", data, at)[0]
        at += 2
        kept = []
        for _ in range(total):
            name, length = struct.unpack_from(">HI", data, at)
            body = data[at + 6:at + 6 + length]
            at += 6 + length
            if drop_maps and utf8.get(name) == "StackMapTable":
                continue
            if utf8.get(name) == "Code":
                body = code(body)
            kept.append(struct.pack(">HI", name, len(body)) + body)
        out.extend(struct.pack(">H", len(kept)) + b"".join(kept))

    def code(body):
        nonlocal at, out
        saved_at, saved_out = at, out
        length = struct.unpack_from(">I", body, 4)[0]
        handlers = struct.unpack_from(">H", body, 8 + length)[0]
        head = 8 + length + 2 + 8 * handlers
        out = bytearray(body[:head])
        at = head
        inner(body)
        result = bytes(out)
        at, out = saved_at, saved_out
        return result

    def inner(body):
        nonlocal data
        outer = data
        data = body
        attributes(True)
        data = outer

    copy(6)  # access, this, super
    interfaces = struct.unpack_from(">H", data, at)[0]
    copy(2 + 2 * interfaces)
    for _ in range(2):  # fields, then methods
        members = struct.unpack_from(">H", data, at)[0]
        copy(2)
        for _ in range(members):
            copy(6)
            attributes(False)
    attributes(False)
    return bytes(out)


def main(source, target):
    for root, _, files in os.walk(source):
        for name in files:
            if not name.endswith(".class"):
                continue
            path = os.path.join(root, name)
            out = os.path.join(target, os.path.relpath(path, source))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            with open(path, "rb") as f:
                data = f.read()
            with open(out, "wb") as f:
                f.write(strip(data))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
