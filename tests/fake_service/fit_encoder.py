"""A small FIT writer for the fake service's originals: definition and data
messages (either byte order), compressed-timestamp headers, and the file
header. Only what the generated activities need."""

import struct

# base type: (struct code, invalid value)
BASES = {0x00: ("B", 0xFF), 0x01: ("b", 0x7F), 0x02: ("B", 0xFF), 0x83: ("h", 0x7FFF),
         0x84: ("H", 0xFFFF), 0x85: ("i", 0x7FFFFFFF), 0x86: ("I", 0xFFFFFFFF),
         0x8C: ("I", 0), 0x0D: (None, 0xFF)}
ENUM, SINT8, UINT8, SINT16, UINT16, SINT32, UINT32, UINT32Z, BYTE = (
    0x00, 0x01, 0x02, 0x83, 0x84, 0x85, 0x86, 0x8C, 0x0D)
FIT_EPOCH = 631065600


def crc(data, value=0):
    table = (0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
             0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400)
    for byte in data:
        tmp = table[value & 0xF]
        value = ((value >> 4) & 0x0FFF) ^ tmp ^ table[byte & 0xF]
        tmp = table[value & 0xF]
        value = ((value >> 4) & 0x0FFF) ^ tmp ^ table[(byte >> 4) & 0xF]
    return value


class FitWriter:
    def __init__(self, big_endian=False):
        self.order = ">" if big_endian else "<"
        self.chunks = []
        self.defs = {}

    def define(self, local, global_number, fields):
        """fields: (number, size, base type); a BYTE field is given as bytes."""
        self.chunks.append(struct.pack(self.order + "BBBHB", 0x40 | local, 0,
                                       1 if self.order == ">" else 0, global_number, len(fields)))
        self.chunks.append(b"".join(struct.pack("BBB", n, s, b) for n, s, b in fields))
        codes = []
        invalid = []
        for _, size, base in fields:
            code, bad = BASES[base]
            codes.append(f"{size}s" if code is None else code)
            invalid.append(bytes([bad]) * size if code is None else bad)
        self.defs[local] = (struct.Struct(self.order + "".join(codes)), invalid)

    def message(self, local, *values):
        packer, invalid = self.defs[local]
        self.chunks.append(bytes([local]) + packer.pack(
            *(bad if v is None else v for v, bad in zip(values, invalid))))

    def compressed(self, local, offset, *values):
        packer, invalid = self.defs[local]
        self.chunks.append(bytes([0x80 | (local << 5) | (offset & 0x1F)]) + packer.pack(
            *(bad if v is None else v for v, bad in zip(values, invalid))))

    def file(self, checksum=False):
        data = b"".join(self.chunks)
        header = struct.pack("<BBHI4s", 14, 0x20, 2132, len(data), b".FIT")
        header += struct.pack("<H", crc(header))
        # A file checksum of zero reads as "not computed"; computing it is a
        # slow loop in Python, so only the tests that want it ask.
        body = header + data
        return body + struct.pack("<H", crc(body) if checksum else 0)


def semicircles(degrees):
    return int(round(degrees * 2 ** 31 / 180.0))


def packed12(values):
    """Eight 12-bit values packed little-endian into twelve bytes."""
    bits = 0
    for k, value in enumerate(values):
        bits |= (value & 0xFFF) << (12 * k)
    return bits.to_bytes(12, "little")
