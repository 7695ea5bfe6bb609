#!/usr/bin/env python3
"""Packs TIN directories into inputs of open_tin_fuzzer.

Usage: pack_tin.py OUTPUT_FILE TIN_DIR

Each file of the directory whose name the fuzzer knows becomes one record:
a byte naming the file, four bytes of length (little-endian), the content.
"""
import os
import struct
import sys

# The order of c_files in open_tin_fuzzer.cpp.
FILES = ["tdenv9.adf", "tnxy.adf", "tnz.adf", "tnod.adf", "tedg.adf", "thul.adf", "tnodinfo.adf",
         "tmsk.adf", "tnval.adf", "tndsc.adf", "teval.adf", "tedsc.adf", "ttval.adf", "ttdsc.adf"]


def main():
    output, directory = sys.argv[1], sys.argv[2]
    packed = bytearray()
    for index, name in enumerate(FILES):
        path = os.path.join(directory, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                content = f.read()
            packed += struct.pack("<BI", index, len(content)) + content
    with open(output, "wb") as f:
        f.write(packed)


if __name__ == "__main__":
    main()
