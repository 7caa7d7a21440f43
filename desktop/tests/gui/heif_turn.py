#!/usr/bin/env python3
"""Gives the primary image of a HEIC or AVIF file an 'irot' box, as a phone does for a photo held
upright: heif-enc writes none.
Usage: heif_turn.py IN OUT QUARTER_TURNS    (anticlockwise, 1 to 3)"""
import struct
import sys


def boxes(data, start, end):
    """(type, start, payload start, end) of the boxes in [start, end)."""
    found = []
    while start + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, start)
        header = 8
        if size == 1:
            size = struct.unpack_from(">Q", data, start + 8)[0]
            header = 16
        elif size == 0:
            size = end - start
        if size < header or start + size > end:
            raise SystemExit(f"broken box at {start}")
        found.append((kind.decode("latin-1"), start, start + header, start + size))
        start += size
    return found


def find(found, kind):
    for box in found:
        if box[0] == kind:
            return box
    raise SystemExit(f"no {kind} box")


def grow(data, box, by):
    """Adds `by` to the 32-bit size of the box."""
    size = struct.unpack_from(">I", data, box[1])[0]
    if size < 8:
        raise SystemExit(f"{box[0]} has no 32-bit size")
    struct.pack_into(">I", data, box[1], size + by)


def main():
    source, target, turns = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = bytearray(open(source, "rb").read())
    meta = find(boxes(data, 0, len(data)), "meta")
    in_meta = boxes(data, meta[2] + 4, meta[3])
    pitm, iloc, iprp = find(in_meta, "pitm"), find(in_meta, "iloc"), find(in_meta, "iprp")
    in_iprp = boxes(data, iprp[2], iprp[3])
    ipco, ipma = find(in_iprp, "ipco"), find(in_iprp, "ipma")
    primary = struct.unpack_from(">H" if data[pitm[2]] == 0 else ">I", data, pitm[2] + 4)[0]
    index = len(boxes(data, ipco[2], ipco[3])) + 1

    # The primary item's entry in 'ipma' gets one more association, marked essential.
    version, flags = data[ipma[2]], struct.unpack_from(">I", data, ipma[2])[0] & 0xFFFFFF
    at = ipma[2] + 4
    count = struct.unpack_from(">I", data, at)[0]
    at += 4
    insert_at, association = None, None
    for _ in range(count):
        item = struct.unpack_from(">H" if version < 1 else ">I", data, at)[0]
        at += 2 if version < 1 else 4
        n = data[at]
        width = 2 if flags & 1 else 1
        if item == primary:
            data[at] = n + 1
            insert_at = at + 1 + n * width
            association = struct.pack(">H", 0x8000 | index) if width == 2 else bytes([0x80 | index])
        at += 1 + n * width
    if insert_at is None:
        raise SystemExit("the primary item has no properties")
    irot = struct.pack(">I4sB", 9, b"irot", turns & 3)
    added = len(irot) + len(association)

    # Every item's data lies in 'mdat' after 'meta', so its file offsets move by what was added.
    version = data[iloc[2]]
    sizes = struct.unpack_from(">H", data, iloc[2] + 4)[0]
    offset_size, length_size, base_size = sizes >> 12, (sizes >> 8) & 15, (sizes >> 4) & 15
    index_size = sizes & 15 if version >= 1 else 0
    at = iloc[2] + 6
    items = struct.unpack_from(">H" if version < 2 else ">I", data, at)[0]
    at += 2 if version < 2 else 4

    def shift(at, size):
        if size == 0:
            return
        fmt = ">I" if size == 4 else ">Q"
        struct.pack_into(fmt, data, at, struct.unpack_from(fmt, data, at)[0] + added)

    for _ in range(items):
        at += 2 if version < 2 else 4
        method = 0
        if version >= 1:
            method = struct.unpack_from(">H", data, at)[0] & 15
            at += 2
        at += 2
        if method == 0:
            shift(at, base_size)
        at += base_size
        extents = struct.unpack_from(">H", data, at)[0]
        at += 2
        for _ in range(extents):
            at += index_size
            if method == 0 and base_size == 0:
                shift(at, offset_size)
            at += offset_size + length_size

    for box, by in ((meta, added), (iprp, added), (ipco, len(irot)), (ipma, len(association))):
        grow(data, box, by)
    # Inserted back to front, so that the earlier place stays where it was.
    data[insert_at:insert_at] = association
    if ipco[3] > insert_at:
        raise SystemExit("'ipco' after 'ipma' is not handled")
    data[ipco[3]:ipco[3]] = irot
    open(target, "wb").write(bytes(data))


main()
