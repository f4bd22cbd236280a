#!/usr/bin/env python3
"""Archive images for tests of unseal: level-0 headers of stored members,
the keyword cipher (the inverse of unseal's), and putting an image into a
built unseal's payload area (Linux or DOS, the same area) without cutting
the file.

    image = encipher(archive([(b"A.TXT", b"data"), ...]), b"keyword")
    program = with_image(open("UNSEAL.EXE", "rb").read(), image)
"""

SIGNATURE = b"\x7fUNSEAL-PAYLOAD\x01"


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def stored_member(name, data, crc=None):
    """A level-0 header and the data of a member stored with -lh0-."""
    crc = crc16(data) if crc is None else crc
    fields = (b"-lh0-" + len(data).to_bytes(4, "little") + len(data).to_bytes(4, "little") + b"\0\0\0\0" +
              b"\x20\x00" + bytes([len(name)]) + name + crc.to_bytes(2, "little"))
    return bytes([len(fields), sum(fields) & 0xFF]) + fields + data


def archive(members):
    return b"".join(stored_member(*m) for m in members) + b"\0"


def encipher(plain, keyword):
    """The inverse of unseal's cipher: a running sum of the keyword's bytes
    picks each byte's mask (low nibble and its complement) and rotation."""
    out = bytearray()
    total = 0
    for index, byte in enumerate(plain):
        total = (total + keyword[index % len(keyword)]) & 0xFF
        mask = ((~total & 0x0F) << 4) | (total & 0x0F)
        shift = (total >> 4) % 8
        value = byte ^ mask
        out.append(((value >> shift) | (value << (8 - shift))) & 0xFF if shift else value)
    return bytes(out)


def with_image(program, image):
    """A copy of an unseal with image in its payload area."""
    data = bytearray(program)
    at = data.find(SIGNATURE)
    assert at >= 0 and data.find(SIGNATURE, at + 1) < 0, "the payload signature must occur once"
    data[at + 16:at + 20] = len(image).to_bytes(4, "little")
    data[at + 20:at + 20 + len(image)] = image
    return bytes(data)
