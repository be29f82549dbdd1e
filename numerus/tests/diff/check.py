#!/usr/bin/env python3
"""Checks the results of numerus_difftest against Python's integers.

Usage: check.py <numerus_difftest> [count] [seed]

The program prints its operand pool and, for every function, one result per
case; this script derives each case's operands from the pool the same way
(see `Case` in difftest.cpp), computes the expected result and compares.
The extended gcd is checked by its identity, the modular functions with
pow().
"""
import math
import subprocess
import sys

MASK64 = (1 << 64) - 1
BIG_BASE = (1 << 32) + 15
BASES = [0, 1, 2, 3, 7, 10, 256, BIG_BASE, MASK64]


def h(x):
    return "-" + format(-x, "x") if x < 0 else format(x, "x")


def limb_count(a):
    return (a.bit_length() + 63) // 64


def byte_count(a):
    return (a.bit_length() + 7) // 8


def digits(n, base):
    """The number of digits of n > 0 in base >= 2, exactly."""
    e = int((n.bit_length() - 1) / math.log2(base))
    while e > 0 and base**e > n:
        e -= 1
    while base ** (e + 1) <= n:
        e += 1
    return e + 1


def to_signed64(w):
    return w - (1 << 64) if w >= 1 << 63 else w


class Case:
    def __init__(self, pool, i):
        n = len(pool)
        self.x = pool[i]
        self.y = pool[(i * 7919 + 1) % n]
        self.z = pool[(i * 104729 + 2) % n]
        self.a, self.b = abs(self.x), abs(self.y)
        self.w = self.b & MASK64
        self.c = abs(self.z) & MASK64
        self.w2 = ((self.c * 0x9E3779B97F4A7C15) & MASK64) >> 7
        self.s = -(self.w % 1000) - 1 if self.c % 50 == 0 else self.w % 3000
        pick = self.c % 10
        self.base = BASES[pick] if pick < 9 else self.w
        self.msb = self.w2 & 1


def guard(f):
    """Runs f; the names of the failures stand for the program's error lines."""
    try:
        return f()
    except ZeroDivisionError:
        return "E:div0"
    except Underflow:
        return "E:underflow"
    except Overflow:
        return "E:overflow"
    except CallError:
        return "E:call"


class Underflow(Exception):
    pass


class Overflow(Exception):
    pass


class CallError(Exception):
    pass


def nonneg(v):
    if v < 0:
        raise Underflow()
    return v


def shift_left(a, s):
    if a == 0:
        return 0
    if s < 0:
        raise Overflow()
    return a << s


def set_bit(a, s):
    if s < 0:
        raise Overflow()
    return a | (1 << s)


def complement_bit(a, s):
    if s < 0:
        raise Overflow()
    return a ^ (1 << s)


def gcd_word(a, w):
    if w == 0 and a > MASK64:
        raise Overflow()
    return math.gcd(a, w)


def size_in_base(n, base):
    if base < 2:
        raise CallError()
    return 0 if n == 0 else digits(n, base)


def size_in_base_word(w, base):
    if w == 0:
        return 0
    if base < 2:
        raise CallError()
    return digits(w, base)


def index_limb(k):
    n = limb_count(k.a)
    i = k.w % (n + 1)
    if i >= n:
        raise CallError()
    return (k.a >> (64 * i)) & MASK64


def word_array(k):
    n = limb_count(k.a)
    arr = k.a | (k.w << (64 * n))
    count = k.c % (n + 3)
    if count > n + 1:
        raise CallError()
    return arr & ((1 << (64 * count)) - 1)


def inverse(x, m):
    if m <= 1:
        return 0
    try:
        return pow(x, -1, m)
    except ValueError:
        return 0


def pow_mod(k):
    e = (k.b & ((1 << 128) - 1)) * (-1 if k.y < 0 else 1)
    m = abs(k.z)
    if m <= 1:
        return 0
    try:
        return pow(k.x, e, m)
    except ValueError:
        return 0


def order(k):
    return "big" if k.msb else "little"


def exported_array(k, magnitude):
    offset = k.c % 4
    room = byte_count(k.a) + offset + 1
    size = (0 if room < 2 else room - 2) if k.w % 5 == 0 else room
    count = byte_count(magnitude)
    if offset + count > size:
        raise CallError()
    out = bytearray(size)
    out[offset : offset + count] = magnitude.to_bytes(count, order(k))
    return "%d:%s" % (count, out.hex())


def exported_addr(k, magnitude):
    count = byte_count(magnitude)
    return "%d:%s:ee" % (count, magnitude.to_bytes(count, order(k)).hex())


def import_array(k):
    data = k.a.to_bytes(limb_count(k.a) * 8, "little")
    offset, count = k.c % 9, k.w % (len(data) + 2)
    if offset > len(data) or count > len(data) - offset:
        raise CallError()
    return int.from_bytes(data[offset : offset + count], order(k))


def import_addr(k):
    data = k.a.to_bytes(limb_count(k.a) * 8, "little")
    offset = min(k.c % 9, len(data))
    count = k.w % (len(data) - offset + 1)
    return int.from_bytes(data[offset : offset + count], order(k))


def eq_other(k):
    return k.a if k.c % 4 == 0 else k.b


def eq_word(k):
    return (k.a & MASK64) if k.c % 3 == 0 else k.w


def cmp(p, q):
    return (p > q) - (p < q)


def quot_rem(p, q):
    if q == 0:
        raise ZeroDivisionError()
    return h(p // q) + "," + h(p % q)


# name -> function of a Case giving the expected line.
EXPECTED = {
    "build": lambda k: h(k.x),
    "zeroBigNat": lambda k: "0",
    "oneBigNat": lambda k: "1",
    "plusBigNat": lambda k: h(k.a + k.b),
    "timesBigNat": lambda k: h(k.a * k.b),
    "quotBigNat": lambda k: h(k.a // k.b),
    "remBigNat": lambda k: h(k.a % k.b),
    "quotRemBigNat": lambda k: quot_rem(k.a, k.b),
    "gcdBigNat": lambda k: h(math.gcd(k.a, k.b)),
    "andBigNat": lambda k: h(k.a & k.b),
    "orBigNat": lambda k: h(k.a | k.b),
    "xorBigNat": lambda k: h(k.a ^ k.b),
    "sqrBigNat": lambda k: h(k.a * k.a),
    "minusBigNat": lambda k: h(nonneg(k.a - k.b)),
    "plusBigNatWord": lambda k: h(k.a + k.w),
    "timesBigNatWord": lambda k: h(k.a * k.w),
    "quotBigNatWord": lambda k: h(k.a // k.w),
    "remBigNatWord": lambda k: h(k.a % k.w),
    "quotRemBigNatWord": lambda k: quot_rem(k.a, k.w),
    "gcdBigNatWord": lambda k: h(gcd_word(k.a, k.w)),
    "minusBigNatWord": lambda k: h(nonneg(k.a - k.w)),
    "shiftLBigNat": lambda k: h(shift_left(k.a, k.s)),
    "shiftRBigNat": lambda k: h(0 if k.s < 0 else k.a >> k.s),
    "setBitBigNat": lambda k: h(set_bit(k.a, k.s)),
    "clearBitBigNat": lambda k: h(k.a if k.s < 0 else k.a & ~(1 << k.s)),
    "complementBitBigNat": lambda k: h(complement_bit(k.a, k.s)),
    "bitBigNat": lambda k: h(set_bit(0, k.s)),
    "testBitBigNat": lambda k: "0" if k.s < 0 else str((k.a >> k.s) & 1),
    "popCountBigNat": lambda k: h(bin(k.a).count("1")),
    "sizeofBigNatRaw": lambda k: h(limb_count(k.a)),
    "indexBigNatRaw": lambda k: h(index_limb(k)),
    "isZeroBigNat": lambda k: str(int(k.a == 0)),
    "compareBigNat": lambda k: h(cmp(k.a, k.b)),
    "compareBigNatWord": lambda k: h(cmp(k.a, k.w)),
    "eqBigNat": lambda k: str(int(k.a == eq_other(k))),
    "eqBigNatRaw": lambda k: str(int(k.a == eq_other(k))),
    "eqBigNatWord": lambda k: str(int(k.a == eq_word(k))),
    "eqBigNatWordRaw": lambda k: str(int(k.a == eq_word(k))),
    "gtBigNatWordRaw": lambda k: str(int(k.a > eq_word(k))),
    "isValidBigNatRaw": lambda k: "1",
    "isValidIntegerRaw": lambda k: "1",
    "wordToBigNat": lambda k: h(k.w),
    "wordToBigNat2": lambda k: h((k.w << 64) | k.w2),
    "bigNatToInt": lambda k: h(to_signed64(k.a & MASK64)),
    "bigNatToWord": lambda k: h(k.a & MASK64),
    "byteArrayToBigNatRaw": lambda k: h(word_array(k)),
    "bigNatToInteger": lambda k: h(k.a),
    "bigNatToNegInteger": lambda k: h(-k.a),
    "wordToNegInteger": lambda k: h(-k.w),
    "gcdInteger": lambda k: h(math.gcd(k.x, k.y)),
    "lcmInteger": lambda k: h(abs(k.x * k.y) // math.gcd(k.x, k.y) if k.x and k.y else 0),
    "sqrInteger": lambda k: h(k.x * k.x),
    "gcdExtInteger": None,  # checked by its identity
    "sizeInBaseInteger": lambda k: h(size_in_base(k.a, k.base)),
    "sizeInBaseBigNat": lambda k: h(size_in_base(k.a, k.base)),
    "sizeInBaseWordRaw": lambda k: h(size_in_base_word(k.w, k.base)),
    "recipModInteger": lambda k: h(inverse(k.x, abs(k.z))),
    "powModInteger": lambda k: h(pow_mod(k)),
    "exportBigNatToMutableByteArray": lambda k: exported_array(k, k.a),
    "exportIntegerToMutableByteArray": lambda k: exported_array(k, k.a),
    "exportBigNatToAddr": lambda k: exported_addr(k, k.a),
    "exportIntegerToAddr": lambda k: exported_addr(k, k.a),
    "importBigNatFromByteArray": lambda k: h(import_array(k)),
    "importIntegerFromByteArray": lambda k: h(import_array(k)),
    "importBigNatFromAddr": lambda k: h(import_addr(k)),
    "importIntegerFromAddr": lambda k: h(import_addr(k)),
}


def check_gcd_ext(k, line):
    parts = line.split(",")
    if len(parts) != 2 or "INVALID" in line:
        return False
    g, s = int(parts[0], 16), int(parts[1], 16)
    if g != math.gcd(k.x, k.y):
        return False
    rest = g - k.x * s
    return rest == 0 if k.y == 0 else rest % k.y == 0


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    lines = iter(proc.stdout)

    header = next(lines).split()
    assert header[0] == "pool", header
    count = int(header[1])
    pool = [int(next(lines), 16) for _ in range(count)]
    cases = [Case(pool, i) for i in range(count)]

    failures = 0
    seen = []
    for line in lines:
        line = line.rstrip("\n")
        if line == "end":
            break
        assert line.startswith("fn "), line
        name = line[3:]
        seen.append(name)
        if name not in EXPECTED:
            print("unknown function %s" % name)
            failures += 1
        wrong = 0
        for i in range(count):
            got = next(lines).rstrip("\n")
            k = cases[i]
            if name == "gcdExtInteger":
                ok = check_gcd_ext(k, got)
                expected = "g = gcd, g = x*s + y*t"
            else:
                expected = guard(lambda: EXPECTED[name](k)) if name in EXPECTED else "?"
                ok = got == expected
            if not ok:
                wrong += 1
                if wrong <= 5:
                    print(
                        "%s case %d: x=%s y=%s z=%s w=%s s=%d base=%d\n  got      %s\n  expected %s"
                        % (name, i, h(k.x), h(k.y), h(k.z), h(k.w), k.s, k.base, got, expected)
                    )
        if wrong:
            print("%s: %d of %d cases wrong" % (name, wrong, count))
            failures += wrong
    rc = proc.wait()
    missing = set(EXPECTED) - set(seen)
    if missing:
        print("functions not run: %s" % ", ".join(sorted(missing)))
        failures += 1
    if rc != 0:
        print("the program failed with status %d" % rc)
        failures += 1
    if failures:
        sys.exit(1)
    print("%d functions x %d cases agree with Python" % (len(seen), count))


if __name__ == "__main__":
    main()
