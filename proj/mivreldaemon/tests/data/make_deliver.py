#!/usr/bin/python3
# An SMS-DELIVER PDU (3GPP TS 23.040) built from its fields, independently of the daemon and of
# the simulated network's codec: service-centre address, first octet with UDHI, originating
# address, PID, DCS, SCTS, UDL and the user data (header, fill bits, septets LSB first).
# python3-gammu reads each PDU back and must agree on sender and text.
#
#   make_deliver.py SENDER TOA SCTS DCS UDHHEX BODY
#     SENDER digits (no "+"); TOA 91 international, 81 national; SCTS YYMMDDhhmmss (UTC);
#     DCS gsm|ucs2|8bit; UDHHEX the elements without UDHL, "-" for none; BODY the text (gsm, ucs2)
#     or hex bytes (8bit). Prints the PDU in hex.
import sys

GSM = ("@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1bÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
       "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà")
EXT = {'\f': 0x0A, '^': 0x14, '{': 0x28, '}': 0x29, '\\': 0x2F, '[': 0x3C, '~': 0x3D, ']': 0x3E,
       '|': 0x40, '€': 0x65}
assert len(GSM) == 128


def semi_octets(digits):
    if len(digits) % 2:
        digits += 'F'
    return bytes(int(digits[i + 1] + digits[i], 16) for i in range(0, len(digits), 2))


def septets(text):
    out = []
    for c in text:
        if c in EXT:
            out += [27, EXT[c]]
        else:
            out.append(GSM.index(c))
    return out


def pack(header, seps):
    bits = []
    for b in header:
        bits += [(b >> i) & 1 for i in range(8)]
    while len(bits) % 7:
        bits.append(0)  # fill bits up to a septet boundary
    for s in seps:
        bits += [(s >> i) & 1 for i in range(7)]
    while len(bits) % 8:
        bits.append(0)
    return bytes(sum(bits[i + j] << j for j in range(8)) for i in range(0, len(bits), 8))


def main():
    sender, toa, scts, dcs, udh, body = sys.argv[1:7]
    header = b'' if udh == '-' else bytes.fromhex(udh)
    udhblock = bytes([len(header)]) + header if header else b''
    if dcs == 'gsm':
        seps = septets(body)
        ud = pack(udhblock, seps)
        udl = (len(udhblock) * 8 + 6) // 7 + len(seps)
        dcsbyte = 0x00
    elif dcs == 'ucs2':
        data = body.encode('utf-16-be')
        ud, udl, dcsbyte = udhblock + data, len(udhblock) + len(data), 0x08
    else:
        data = bytes.fromhex(body)
        ud, udl, dcsbyte = udhblock + data, len(udhblock) + len(data), 0x04
    smsc = bytes([0x91]) + semi_octets('4917000')
    first = 0x04 | (0x40 if header else 0)  # SMS-DELIVER, no more messages, UDHI
    pdu = (bytes([len(smsc)]) + smsc + bytes([first, len(sender), int(toa, 16)])
           + semi_octets(sender) + bytes([0, dcsbyte]) + semi_octets(scts + '00')
           + bytes([udl]) + ud)
    try:
        import gammu
        read = gammu.DecodePDU(pdu)
        assert read['Number'].lstrip('+') == sender, read['Number']
        if dcs != '8bit' and not any(c in EXT for c in body):
            assert read['Text'] == body, read['Text']
    except ImportError:
        pass
    print(pdu.hex())


main()
