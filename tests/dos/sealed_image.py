#!/usr/bin/env python3
"""Archive images for tests of unseal: level-0 headers of stored members,
the keyword cipher (the inverse of unseal's), and putting an image into a
built unseal's payload area (Linux or DOS, the same area). A Linux unseal
keeps its whole area; UNSEAL.EXE ends after its image, with its header's
sizes set as seal sets them.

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


def word(data, at):
    return int.from_bytes(data[at:at + 2], "little")


def mz_sizes(data):
    """(bytes of the file that DOS loads, paragraphs of memory it gives)."""
    load_end = word(data, 4) * 512 - (512 - word(data, 2) if word(data, 2) else 0)
    load_paragraphs = (load_end - 16 * word(data, 8) + 15) // 16
    return load_end, load_paragraphs + word(data, 10)


def with_image(program, image):
    """A copy of an unseal with image in its payload area."""
    data = bytearray(program)
    at = data.find(SIGNATURE)
    assert at >= 0 and data.find(SIGNATURE, at + 1) < 0, "the payload signature must occur once"
    if data[:2] == b"MZ":
        memory = mz_sizes(data)[1]
        end = at + 20 + len(image)
        data = data[:end].ljust(end, b"\0")
        data[2:6] = (end % 512).to_bytes(2, "little") + ((end + 511) // 512).to_bytes(2, "little")
        extra = memory - (end - 16 * word(data, 8) + 15) // 16
        data[10:14] = extra.to_bytes(2, "little") * 2
    data[at + 16:at + 20] = len(image).to_bytes(4, "little")
    data[at + 20:at + 20 + len(image)] = image
    return bytes(data)
