#!/usr/bin/env python3
"""Makes a Windows self-extractor as seal makes one, for the tests: the
stub's bytes, the image (from `seal --payload`) appended after them, its
length written into the payload record after the signature (found exactly
once), and the PE checksum computed again over the whole file.

usage: windows_sfx.py STUB IMAGE OUTPUT
"""

import struct
import sys

SIGNATURE = b"\x7fUNSEAL-PAYLOAD\x01"


def pe_checksum(data, field):
    """The PE checksum of data, the four bytes at field counted as zeros."""
    padded = data + b"\0" * (len(data) % 2)
    words = struct.unpack("<%dH" % (len(padded) // 2), padded)
    total = sum(words) - sum(struct.unpack("<2H", data[field:field + 4]))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def checksum_field(data):
    pe_header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe_header:pe_header + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    return pe_header + 4 + 20 + 64


def seal_windows(stub, image):
    if stub.count(SIGNATURE) != 1:
        raise ValueError("the stub holds its signature %d times" % stub.count(SIGNATURE))
    at = stub.index(SIGNATURE) + len(SIGNATURE)
    data = bytearray(stub[:at] + struct.pack("<I", len(image)) + stub[at + 4:] + image)
    field = checksum_field(data)
    struct.pack_into("<I", data, field, pe_checksum(bytes(data), field))
    return bytes(data)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as stub, open(sys.argv[2], "rb") as image:
        data = seal_windows(stub.read(), image.read())
    with open(sys.argv[3], "wb") as output:
        output.write(data)


if __name__ == "__main__":
    main()
