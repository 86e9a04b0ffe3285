#!/usr/bin/env python3
"""Writes the locked settings files of the tests, from the file format alone.

A locked file: a plain 16-byte header (FFh "QVM", eight bytes of the owner's, the lock word
little-endian at offset 12, two bytes of the owner's), then every byte at file offset p >= 16
combined by exclusive-or with ((p - 16 + L + 1) & FFh) and with key[(p - 16) % L], L being the
key length. A password's lock word folds its characters (as capitals): rotate the 16-bit value
right by one bit, exclusive-or the character into the low byte; 15 or less gets 8000h added.

The built-in keys below are the defaults every installation has unless its configuration
sets others; they are written out here on their own, so that a changed default shows as files
locked elsewhere that no longer open. Run from this folder; the files it writes are committed.
"""

BUILT_IN_KEY_1 = bytes([0x41, 0x7C, 0xC2, 0x59, 0xC6, 0x40, 0xB2, 0xDB])
BUILT_IN_KEY_2 = bytes([0x1C, 0x31, 0xCC, 0x42, 0xAC, 0xB1, 0x17, 0x9A, 0x05, 0xF9])
PASSWORD = b"TYPEWRITER"

# The owner's header bytes of a settings file. After the four setting bytes (category, mode,
# port, serial settings) comes a text that the settings reader never reads, long enough that
# every character of the longest key enciphers some byte of it.
OWNER = bytes([0x10, 0x00, 0x00, 0x00, 0x01, 0x11, 0x01, 0x00])
TRAILER = b"-- made by make_fixtures.py --"


def header(lock_word):
    return b"\xffQVM" + OWNER + bytes([lock_word & 0xFF, lock_word >> 8, 0, 0])


def encipher(body, key):
    return bytes(b ^ ((i + len(key) + 1) & 0xFF) ^ key[i % len(key)] for i, b in enumerate(body))


def verifier(capitals):
    v = 0
    for c in capitals:
        v = ((v >> 1) | ((v & 1) << 15)) ^ c
    return v + 0x8000 if v <= 15 else v


FIXTURES = {
    # name: (lock word, key, settings: Diablo and Compatibles / NEC SpinWriters / Epson/IBM,
    #        mode, port, serial byte)
    "builtin1.set": (1, BUILT_IN_KEY_1, bytes([2, 1, 5, 0xE3])),
    "builtin2.set": (2, BUILT_IN_KEY_2, bytes([3, 1, 6, 0x83])),
    "password.set": (verifier(PASSWORD), PASSWORD, bytes([4, 1, 4, 0xA3])),
}

if __name__ == "__main__":
    for name, (lock_word, key, settings) in FIXTURES.items():
        with open(name, "wb") as f:
            f.write(header(lock_word) + encipher(settings + TRAILER, key))
        print(f"{name}: lock word {lock_word:04X}h")
