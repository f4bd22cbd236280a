#!/usr/bin/env python3
"""Archive images for tests of unseal: level-0 headers of stored members,
the keyword cipher (the inverse of unseal's) and unseal's own, putting an
image into a built unseal's payload area (Linux or DOS, the same area), and
archives that deceive a reader: bytes hidden inside a member's packed size,
and a decoy payload area where the program never reads it; damage that
stops a walk at a member (a header broken, sizes past the image's end).
Both stubs end after their image, with their headers' sizes set as seal
sets them.

    image = encipher(archive([(b"A.TXT", b"data"), ...]), b"keyword")
    program = with_image(open("UNSEAL.EXE", "rb").read(), image)
    # Into the stub that a Linux self-extractor was made from:
    program = with_image(uncut_elf(open("linux-1.0.sfx", "rb").read()), image)
"""

import os
import sys

SIGNATURE = b"\x7fUNSEAL-PAYLOAD\x01"


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_stamp(year, month, day, hour, minute, second):
    """The MS-DOS (time, date) words of a moment: two-second steps, years
    from 1980. The fields are taken as they are, impossible ones too."""
    return (hour << 11 | minute << 5 | second // 2, (year - 1980) << 9 | month << 5 | day)


def stored_member(name, data, crc=None, stamp=(0, 0)):
    """A level-0 header and the data of a member stored with -lh0-; stamp
    is its (time, date) words."""
    crc = crc16(data) if crc is None else crc
    fields = (b"-lh0-" + len(data).to_bytes(4, "little") + len(data).to_bytes(4, "little") +
              stamp[0].to_bytes(2, "little") + stamp[1].to_bytes(2, "little") +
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


def decipher(image, keyword):
    """unseal's cipher: the plain image of an enciphered one."""
    out = bytearray()
    total = 0
    for index, byte in enumerate(image):
        total = (total + keyword[index % len(keyword)]) & 0xFF
        shift = (total >> 4) % 8
        rotated = ((byte << shift) | (byte >> (8 - shift))) & 0xFF if shift else byte
        out.append(rotated ^ (((~total & 0x0F) << 4) | (total & 0x0F)))
    return bytes(out)


def hide_in_first_member(plain, hidden):
    """A plain image whose first member's packed size also counts hidden,
    put right after that member's data: a reader that steps by packed sizes
    passes over hidden, one that reads on where the member's codes end
    meets it."""
    header_end = 2 + plain[0]
    header = bytearray(plain[:header_end])
    packed = int.from_bytes(header[7:10], "little")
    header[7:10] = (packed + len(hidden)).to_bytes(3, "little")
    header[1] = sum(header[2:]) & 0xFF
    data_end = header_end + packed
    return bytes(header) + plain[header_end:data_end] + hidden + plain[data_end:]


def member_spans(plain):
    """Where each member of a plain image lies: (header start, header end,
    data end), its data as long as its packed size says."""
    spans, at = [], 0
    while plain[at] != 0:
        end = at + 2 + plain[at]
        spans.append((at, end, end + int.from_bytes(plain[at + 7:at + 11], "little")))
        at = spans[-1][2]
    return spans


def header_broken(plain, index):
    """The plain image with a byte of member index's header (its time)
    changed: that header fails its checksum."""
    plain = bytearray(plain)
    plain[member_spans(plain)[index][0] + 15] ^= 0x01
    return bytes(plain)


def sizes_past_end(plain, index):
    """The plain image with both sizes of member index, as a stored member's
    are, set past the image's end, its checksum made right again."""
    plain = bytearray(plain)
    start, end, _ = member_spans(plain)[index]
    for field in (7, 11):
        plain[start + field:start + field + 4] = (1 << 20).to_bytes(4, "little")
    plain[start + 1] = sum(plain[start + 2:end]) & 0xFF
    return bytes(plain)


def area(image):
    """A payload area cut after its image: the signature, the length, the image."""
    return SIGNATURE + len(image).to_bytes(4, "little") + image


def without_signature(program):
    """The program with its payload area's signature made unrecognisable;
    the program itself never reads it."""
    at = program.find(SIGNATURE)
    return program[:at] + b"\0" + program[at + 1:]


def word(data, at):
    return int.from_bytes(data[at:at + 2], "little")


def mz_sizes(data):
    """(bytes of the file that DOS loads, paragraphs of memory it gives)."""
    load_end = word(data, 4) * 512 - (512 - word(data, 2) if word(data, 2) else 0)
    load_paragraphs = (load_end - 16 * word(data, 8) + 15) // 16
    return load_end, load_paragraphs + word(data, 10)


def cut_elf(data, at, image_length):
    """Cuts a 64-bit ELF unseal after its image as seal does, when a
    writable segment's file part ends with the whole area: that file size
    lowered (and the memory size of a segment of the area's own), the
    section headers (past the cut) dropped."""
    area_end = at + 20 + 65535
    table = int.from_bytes(data[0x20:0x28], "little")
    count = int.from_bytes(data[0x38:0x3A], "little")
    cut = at + 20 + image_length
    for index in range(count):
        entry = table + 56 * index
        offset = int.from_bytes(data[entry + 8:entry + 16], "little")
        size = int.from_bytes(data[entry + 32:entry + 40], "little")
        if int.from_bytes(data[entry:entry + 4], "little") == 1 and offset + size == area_end:
            data[entry + 32:entry + 40] = (cut - offset).to_bytes(8, "little")
            if offset == at:  # the area's own segment: its memory ends there too
                data[entry + 40:entry + 48] = (cut - offset).to_bytes(8, "little")
            data[0x28:0x30] = bytes(8)
            data[0x3C:0x40] = bytes(4)
            return data[:cut]
    return data


def uncut_elf(sealed):
    """The stub a Linux self-extractor was made from, as far as sealing
    another image into it goes: the file part of the segment that ends with
    its image widened again to the area's whole room. So an earlier
    release's stub, kept only as a file it made, takes a new image."""
    data = bytearray(sealed)
    at = data.find(SIGNATURE)
    image_end = at + 20 + int.from_bytes(data[at + 16:at + 20], "little")
    table = int.from_bytes(data[0x20:0x28], "little")
    for index in range(int.from_bytes(data[0x38:0x3A], "little")):
        entry = table + 56 * index
        offset = int.from_bytes(data[entry + 8:entry + 16], "little")
        size = int.from_bytes(data[entry + 32:entry + 40], "little")
        if int.from_bytes(data[entry:entry + 4], "little") == 1 and offset + size == image_end:
            data[entry + 32:entry + 40] = (at + 20 + 65535 - offset).to_bytes(8, "little")
    return bytes(data[:image_end].ljust(at + 20 + 65535, b"\0"))


def with_image(program, image):
    """A copy of an unseal with image in its payload area, byte for byte as
    seal makes it."""
    data = bytearray(program)
    at = data.find(SIGNATURE)
    assert at >= 0 and data.find(SIGNATURE, at + 1) < 0, "the payload signature must occur once"
    new_header = int.from_bytes(data[0x3C:0x40], "little")
    if data[:2] == b"MZ" and data[new_header:new_header + 4] == b"PE\0\0":
        # A Windows unseal: the image after the program (tests/windows).
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
        from windows_sfx import seal_windows  # noqa: E402
        return seal_windows(bytes(program), bytes(image))
    if data[:2] == b"MZ":
        # The memory ends with the area's room, which a larger image widens.
        room = max(65535, int.from_bytes(data[at + 16:at + 20], "little"))
        memory = mz_sizes(data)[1] + (20 + max(65535, len(image)) + 15) // 16 - (20 + room + 15) // 16
        end = at + 20 + len(image)
        data = data[:end].ljust(end, b"\0")
        data[2:6] = (end % 512).to_bytes(2, "little") + ((end + 511) // 512).to_bytes(2, "little")
        extra = memory - (end - 16 * word(data, 8) + 15) // 16
        data[10:14] = extra.to_bytes(2, "little") * 2
    else:
        data[at + 20:at + 20 + 65535] = bytes(65535)
    data[at + 16:at + 20] = len(image).to_bytes(4, "little")
    data[at + 20:at + 20 + len(image)] = image
    if data[:4] == b"\x7fELF":
        data = cut_elf(data, at, len(image))
    return bytes(data)
