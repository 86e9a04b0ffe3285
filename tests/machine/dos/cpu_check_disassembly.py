#!/usr/bin/env python3
"""KS.COM's start-up runs on any 8086 until it has found a 386: the code from _start up to
ks_cpu_checked, disassembled as 8086 code, holds only 8086 instructions (no operand- or
address-size prefix, no 32-bit register, nothing the 186 or later added). The code just after
the check must be flagged by the same test, so that it is known to see 32-bit code.

usage: cpu_check_disassembly.py OBJDUMP NM ks_com.elf
"""
import re
import subprocess
import sys

# The 8086's instructions as objdump names them in AT&T syntax (with their w and b forms).
I8086 = set("""
aaa aad aam aas adc add and call cbw clc cld cli cmc cmp cmpsb cmpsw cwd daa das dec div hlt
idiv imul in inc int int3 into iret ja jae jb jbe jc jcxz je jg jge jl jle jmp jna jnae jnb jnbe
jnc jne jng jnge jnl jnle jno jnp jns jnz jo jp jpe jpo js jz lahf lds lea les lock lods lodsb
lodsw loop loope loopne loopnz loopz mov movs movsb movsw mul neg nop not or out pop popf push
pushf rcl rcr rep repe repne repnz repz ret retf rol ror sahf sal sar sbb scas scasb scasw shl
shr stc std sti stos stosb stosw sub test wait xchg xlat xor lcall ljmp lret
""".split())


def symbol(nm, elf, name):
    for line in subprocess.run([nm, elf], capture_output=True, text=True, check=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    raise SystemExit(f"FAILED: {name} is not in {elf}")


def instructions(objdump, elf, start, stop):
    out = subprocess.run([objdump, "-d", "-m", "i8086", f"--start-address={start:#x}", f"--stop-address={stop:#x}",
                          elf], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)", line)
        if m:
            yield int(m.group(1), 16), m.group(2).split(), m.group(3).strip()


def not_8086(code_bytes, text):
    """Why the instruction is not one the 8086 has, or None."""
    mnemonic = text.split()[0] if text else "(bad)"
    operands = text[len(mnemonic):].strip()
    if code_bytes[0] in ("66", "67", "0f", "64", "65"):
        return f"prefix or opcode {code_bytes[0]}h"
    if mnemonic not in I8086:
        return f"'{mnemonic}'"
    if re.search(r"%e[a-z]{2}|%[fg]s", operands):
        return "a 32-bit register or FS/GS"
    if mnemonic == "push" and operands.startswith("$"):
        return "push of an immediate (186)"
    if mnemonic in ("shl", "shr", "sal", "sar", "rol", "ror", "rcl", "rcr") and operands.startswith("$"):
        return "a shift by an immediate count (186)"
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    objdump, nm, elf = sys.argv[1:]
    start = symbol(nm, elf, "_start")
    checked = symbol(nm, elf, "ks_cpu_checked")
    found = list(instructions(objdump, elf, start, checked))
    if not found:
        print("FAILED: no instructions between _start and ks_cpu_checked")
        return 1
    bad = [(a, t, why) for a, b, t in found if (why := not_8086(b, t))]
    for address, text, why in bad:
        print(f"FAILED: {address:#x}: '{text}' is not 8086 code: {why}")
    after = list(instructions(objdump, elf, checked, checked + 0x40))
    if not any(not_8086(b, t) for _, b, t in after):
        print("FAILED: the 32-bit code after ks_cpu_checked was not flagged: the test sees nothing")
        return 1
    if bad:
        return 1
    print(f"{len(found)} instructions from _start to ks_cpu_checked, all 8086 code")
    return 0


if __name__ == "__main__":
    sys.exit(main())
