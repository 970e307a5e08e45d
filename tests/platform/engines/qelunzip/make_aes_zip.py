#!/usr/bin/env python3
"""Writes a ZIP archive of AES-encrypted entries (method 99, extra field 0x9901) for the cases
peer tools do not make: AE-1 entries with their CRC, chosen strengths and inner methods, a
wrong CRC, a data area cut short.

    make_aes_zip.py OUT PASSWORD NAME:STRENGTH:VERSION:METHOD[:FAULT] ...

NAME is read from the current folder. STRENGTH 1-3 (128/192/256), VERSION 1 (AE-1) or 2
(AE-2), METHOD 0 (stored) or 8 (deflate). FAULT: "badcrc" stores a wrong CRC, "short" cuts
the entry's data to 6 bytes, "padded" puts 40 MiB of zeros after a deflate stream
(inside the encryption, so they count for the authentication code).
"""
import os
import struct
import sys
import zlib

from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def encrypt(data, password, strength):
    key_len = 8 + 8 * strength
    salt = os.urandom(4 + 4 * strength)
    keys = PBKDF2HMAC(hashes.SHA1(), 2 * key_len + 2, salt, 1000).derive(password)
    blocks = (len(data) + 15) // 16
    counters = b"".join(struct.pack("<QQ", i + 1, 0) for i in range(blocks))
    stream = Cipher(algorithms.AES(keys[:key_len]), modes.ECB()).encryptor().update(counters)
    stream = stream[: len(data)]
    cipher = (int.from_bytes(data, "little") ^ int.from_bytes(stream, "little")).to_bytes(
        len(data), "little"
    )
    mac = hmac.HMAC(keys[key_len : 2 * key_len], hashes.SHA1())
    mac.update(cipher)
    return salt + keys[2 * key_len :] + cipher + mac.finalize()[:10]


def main():
    out, password, entries = sys.argv[1], sys.argv[2].encode(), sys.argv[3:]
    body, central = b"", b""
    for entry in entries:
        name, strength, version, method, *fault = entry.split(":")
        strength, version, method = int(strength), int(version), int(method)
        data = open(name, "rb").read()
        packed = data
        if method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed = c.compress(data) + c.flush()
            if fault == ["padded"]:
                packed += bytes(40 << 20)
        stored = encrypt(packed, password, strength)
        if fault == ["short"]:
            stored = stored[:6]
        crc = zlib.crc32(data) if version == 1 else 0
        if fault == ["badcrc"]:
            crc ^= 1
        extra = struct.pack("<HHH2sBH", 0x9901, 7, version, b"AE", strength, method)
        raw = name.encode()
        fields = struct.pack("<HHHHHIII", 51, 1, 99, 0, 0x5A21, crc, len(stored), len(data))
        offset = len(body)
        body += b"PK\x03\x04" + fields + struct.pack("<HH", len(raw), len(extra)) + raw + extra
        body += stored
        central += b"PK\x01\x02" + struct.pack("<H", 0x0300 | 51) + fields
        central += struct.pack("<HHHHHII", len(raw), len(extra), 0, 0, 0, 0o100644 << 16, offset)
        central += raw + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(body), 0)
    with open(out, "wb") as f:
        f.write(body + central + end)


main()
