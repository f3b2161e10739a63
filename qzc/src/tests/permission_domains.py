#!/usr/bin/env python3
"""Writes the protection-domain fixture of the permission tests below OUT_DIR, laid out as the
read-only image holds it (little-endian, packed), independently of the code under test:

    permission_domains.py OUT_DIR

midlet/permission/domains.idx   u8 N, N names of 256 bytes
midlet/permission/<name>.adi    u8 P, G, R, X; P x {u32 name, u8 group};
                                G x {u32 reserved, default, modes, title, message, further};
                                R x {u8 group, u32 mode, u8 related, u32 state};
                                X x {u8 g1, u32 m1, u8 g2, u32 m2, u8 kind, u32 state,
                                     u32 alert title, alert message, choice 1, choice 2}
midlet/permission/resource/en_US.dat  u32 T, T x u32 offset (from byte 4), then u32 length and
                                the text at 4 + offset
"""
import os
import struct
import sys

TEXTS = [
    "javax.microedition.io.Connector.http",  # 0
    "javax.microedition.io.Connector.socket",  # 1
    "javax.microedition.io.Connector.sms",  # 2
    "javax.microedition.media.control.RecordControl",  # 3
    "Net Access",  # 4
    "Connect to %1 on port %2?",  # 5
    "a%1b%10c%3",  # 6
    "Messaging",  # 7
    "Send a message to %1?",  # 8
    "Exclusive",  # 9
    "Choose one of two",  # 10
    "Keep the network",  # 11
    "Keep messaging",  # 12
    "Recording",  # 13
    "Record sound?",  # 14
]

# name text id, group; the last has no text and a group the domain does not have
PERMISSIONS = [(0, 0), (1, 0), (2, 1), (3, 2), (99, 5)]
# default state, interaction modes, title, message, further
GROUPS = [(0x02, 0x0F, 4, 5, 6), (0x04, 0x06, 7, 8, 0), (0x08, 0x0C, 13, 6, 14)]
# group, mode, related group, state for it
RULES = [(0, 1, 2, 0x01), (1, 8, 1, 0x08), (0, 1, 1, 0x02)]
# g1, m1, g2, m2, kind, state to apply, alert title, alert message, choice 1, choice 2
EXCLUSIVE = [(0, 4, 1, 4, 2, 8, 9, 10, 11, 12), (2, 2, 0, 2, 1, 0, 9, 10, 11, 12)]


def domain():
    out = struct.pack("<4B", len(PERMISSIONS), len(GROUPS), len(RULES), len(EXCLUSIVE))
    for name, group in PERMISSIONS:
        out += struct.pack("<IB", name, group)
    for g in GROUPS:
        out += struct.pack("<6I", 0xDEADBEEF, *g)
    for r in RULES:
        out += struct.pack("<BIBI", *r)
    for x in EXCLUSIVE:
        out += struct.pack("<BIBIBIIIII", *x)
    return out


def texts():
    body = b""
    offsets = []
    base = 4 * len(TEXTS)
    for t in TEXTS:
        offsets.append(base + len(body))
        data = t.encode("cp1252")
        body += struct.pack("<I", len(data)) + data
    return struct.pack("<I", len(TEXTS)) + b"".join(struct.pack("<I", o) for o in offsets) + body


def main():
    root = os.path.join(sys.argv[1], "midlet", "permission")
    os.makedirs(os.path.join(root, "resource"), exist_ok=True)
    names = ["unsigned", "trusted", "short"]
    with open(os.path.join(root, "domains.idx"), "wb") as f:
        f.write(bytes([len(names)]) + b"".join(n.encode().ljust(256, b"\0") for n in names))
    for n in names[:2]:
        with open(os.path.join(root, n + ".adi"), "wb") as f:
            f.write(domain())
    with open(os.path.join(root, "short.adi"), "wb") as f:
        f.write(domain()[:-1])  # one byte short of its last exclusive rule
    with open(os.path.join(root, "resource", "en_US.dat"), "wb") as f:
        f.write(texts())


main()
