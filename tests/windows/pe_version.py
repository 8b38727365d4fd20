#!/usr/bin/env python3
"""Prints the "FileVersion" text of each PE file's version block, or fails naming a file without one.

    pe_version.py <file>...

Reads the resource directory of the PE file itself (no Windows needed): the RT_VERSION resource's
VS_VERSIONINFO, and in it the StringFileInfo's "FileVersion" value.
"""
import struct
import sys

RT_VERSION = 16


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    found = []
    for i in range(count):
        _, virtual_size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        found.append((rva, max(virtual_size, raw_size), raw))
    return resource_rva, found


def offset_of(rva, found):
    for start, size, raw in found:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("address outside every section")


def entries(data, base, directory):
    named, numbered = struct.unpack_from("<HH", data, directory + 12)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
        yield name, target


def version_block(data):
    resource_rva, found = sections(data)
    if not resource_rva:
        return None
    base = offset_of(resource_rva, found)
    for name, target in entries(data, base, base):
        if name != RT_VERSION or not target & 0x80000000:
            continue
        directory = base + (target & 0x7FFFFFFF)
        while True:  # the first id, then the first language
            _, target = next(entries(data, base, directory))
            if not target & 0x80000000:
                break
            directory = base + (target & 0x7FFFFFFF)
        rva, size = struct.unpack_from("<II", data, base + target)
        start = offset_of(rva, found)
        return data[start:start + size]
    return None


def file_version(block):
    key = "FileVersion".encode("utf-16-le") + b"\0\0"
    at = block.find(key)
    if at < 0:
        return None
    at += len(key)
    at += (4 - at % 4) % 4
    end = block.find(b"\0\0", at)
    while end >= 0 and (end - at) % 2:
        end = block.find(b"\0\0", end + 1)
    return block[at:end].decode("utf-16-le")


def main(paths):
    failed = False
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        block = version_block(data)
        text = file_version(block) if block else None
        if text is None:
            print(f"{path}: no version block")
            failed = True
        else:
            print(f"{path}: {text}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
