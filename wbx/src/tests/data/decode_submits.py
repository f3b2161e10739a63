#!/usr/bin/python3
# The oracle of the sending tests: decodes SMS-SUBMIT PDUs (hex, one a line on stdin) with
# python3-gammu and prints one line per PDU, "number toa dcs port reference part/parts text-hex",
# then "text <hex of the parts' texts joined in part order>". GSM 7-bit text is unpacked here from
# TS 23.038 (gammu reads one septet too many after an escape pair); the rest is gammu's.
import sys

import gammu

ALPHABET = ('@\u00a3$\u00a5\u00e8\u00e9\u00f9\u00ec\u00f2\u00c7\n\u00d8\u00f8\r\u00c5\u00e5'
            '\u0394_\u03a6\u0393\u039b\u03a9\u03a0\u03a8\u03a3\u0398\u039e\x1b\u00c6\u00e6\u00df\u00c9'
            ' !"#\u00a4%&\'()*+,-./0123456789:;<=>?'
            '\u00a1ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00c4\u00d6\u00d1\u00dc\u00a7'
            '\u00bfabcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00f1\u00fc\u00e0')
EXTENSION = {0x0A: '\f', 0x14: '^', 0x28: '{', 0x29: '}', 0x2F: '\\', 0x3C: '[', 0x3D: '~',
             0x3E: ']', 0x40: '|', 0x65: '\u20ac'}


def gsm_text(pdu):
    # SMS-SUBMIT: SCA, first octet, MR, DA (length in digits, TOA, digits), PID, DCS, UDL, UD.
    at = 1 + pdu[0]
    first = pdu[at]
    at += 2
    at += 2 + (pdu[at] + 1) // 2
    at += 2
    udl = pdu[at]
    ud = pdu[at + 1:]
    skip = ((ud[0] + 1) * 8 + 6) // 7 if first & 0x40 else 0
    bits = int.from_bytes(ud, 'little')
    septets = [(bits >> (7 * i)) & 0x7F for i in range(skip, udl)]
    text, escaped = '', False
    for s in septets:
        if escaped:
            text += EXTENSION.get(s, '?')
            escaped = False
        elif s == 0x1B:
            escaped = True
        else:
            text += ALPHABET[s]
    return text

parts = []
for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    pdu = bytes.fromhex(line)
    sms = gammu.DecodePDU(pdu)
    # The type of address octet after the destination's length (SMSC 00, first octet, MR, DA len).
    toa = pdu[4]
    udh = sms['UDH']['Text'] or b''
    port, reference, part, total = -1, -1, 1, 1
    at = 1
    while at + 1 < len(udh):
        iei, length = udh[at], udh[at + 1]
        data = udh[at + 2:at + 2 + length]
        if iei == 0x05:
            port = data[0] << 8 | data[1]
        elif iei == 0x00:
            reference, total, part = data[0], data[1], data[2]
        at += 2 + length
    text = gsm_text(pdu) if sms['Coding'] == 'Default_No_Compression' else sms['Text']
    parts.append((reference, part, text))
    print(sms['Number'], '%02X' % toa, sms['Coding'], port, reference, '%d/%d' % (part, total),
          text.encode('utf-8').hex())
by_reference = {}
for reference, part, text in parts:
    by_reference.setdefault(reference, []).append((part, text))
for reference in sorted(by_reference):
    print('text', ''.join(t for _, t in sorted(by_reference[reference])).encode('utf-8').hex())
