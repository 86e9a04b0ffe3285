#!/usr/bin/env python3
"""Writes cp437_letters.txt: every code page 437 byte whose character is a plain letter with one
mark, from Python's cp437 codec and the Unicode character database (canonical decomposition),
as: byte (hex), the letter, the mark's code point (hex), the character itself."""
import unicodedata

with open("cp437_letters.txt", "w", encoding="utf-8") as out:
    out.write("# byte letter mark character (made by make_cp437_letters.py)\n")
    for byte in range(0x80, 0x100):
        ch = bytes([byte]).decode("cp437")
        nfd = unicodedata.normalize("NFD", ch)
        if len(nfd) == 2 and nfd[0].isascii() and nfd[0].isalpha() and unicodedata.combining(nfd[1]):
            out.write(f"{byte:02X} {nfd[0]} {ord(nfd[1]):04X} {ch}\n")
