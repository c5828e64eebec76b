#!/usr/bin/env python3
"""The independent reference of the edit tests: what an edit key makes of a VOC file, worked out
here from each operation's formula and not by the library, so that the black-box tests check the
programs' arithmetic and not only that they call it.

  edit_reference.py IN.voc OUT.voc KEY [N1 N2]   KEY a to h or j, with the numbers its dialogue
                                                 asks in the order it asks them: b A B (volume
                                                 A/B), g RATIO DELAY, j LOW HIGH
  edit_reference.py IN.voc OUT.voc rate HZ       the sound unchanged, saved at another rate

The sound is read from the sound-data (type 1, unpacked 8-bit) and continuation blocks of IN.voc
as signed samples (file byte - 128), and OUT.voc is written as the programs save: one sound-data
block whose rate byte is (256 - floor(1000000 / rate)) mod 256, the rate of IN.voc being
floor(1000000 / (256 - its rate byte)).

The arithmetic of the operations: a computed sample is formed in double (each product rounded
to double on its own before the sum that uses it), truncated toward zero and then limited to
-125..125; Python's floats are such doubles and int() truncates toward zero.
"""
import struct
import sys

MARK = b"Creative Voice File\x1a"
LIMIT = 125


def read_voc(path):
    data = open(path, "rb").read()
    if data[:20] != MARK:
        sys.exit("edit_reference: %s is no VOC file" % path)
    at = struct.unpack_from("<H", data, 20)[0]
    samples, rate = [], None
    while data[at] != 0:
        kind = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "little")
        body = data[at + 4:at + 4 + length]
        if kind == 1:
            if body[1] != 0:
                sys.exit("edit_reference: packed sound is not read")
            rate = 1000000 // (256 - body[0])
            samples += [b - 128 for b in body[2:]]
        elif kind == 2:
            samples += [b - 128 for b in body]
        elif kind == 9:
            sys.exit("edit_reference: type-9 blocks are not read")
        at += 4 + length
    return samples[:40000], rate


def write_voc(path, samples, rate):
    body = bytes([(256 - 1000000 // rate) % 256, 0]) + bytes(s + 128 for s in samples)
    header = MARK + struct.pack("<HHH", 26, 0x010A, (~0x010A + 0x1234) & 0xFFFF)
    block = bytes([1]) + len(body).to_bytes(3, "little") + body
    open(path, "wb").write(header + block + b"\x00")


def limited(value):
    return max(-LIMIT, min(LIMIT, int(value)))


def high_pass(x):
    # y[n] = x[n + 1] - 0.9 x[n] from the original samples; the last sample stays.
    return [limited(x[n + 1] - 0.9 * x[n]) for n in range(len(x) - 1)] + x[-1:]


def volume(x, a, b):
    # x a / b with the product exact and the quotient truncated toward zero; b = 0 changes nothing.
    if b == 0:
        return x
    def quotient(p):
        q = abs(p) // abs(b)
        return q if (p < 0) == (b < 0) else -q
    return [limited(quotient(s * a)) for s in x]


def binary(x):
    return [LIMIT if s > 0 else -LIMIT if s < 0 else 0 for s in x]


def contrast(x):
    # Beyond 50 either way, times 1.4.
    return [limited(s * 1.4) if abs(s) > 50 else s for s in x]


def delete_small(x):
    return [0 if abs(s) < 20 else s for s in x]


def echo(x, ratio, delay):
    # y[k] = x[k] + (x[k - delay] / 100 as x * 0.01) * ratio from the original x, for k at or
    # past the delay; the delay is taken as a 16-bit unsigned number, so a negative one lies
    # past every count.
    delay &= 0xFFFF
    return [limited(s + (x[k - delay] * 0.01) * ratio) if k >= delay else s
            for k, s in enumerate(x)]


def fade(x):
    # x[k] - (k / count) x[k]: never beyond x[k], so nothing to limit.
    n = len(x)
    return [int(s - (k / n) * s) for k, s in enumerate(x)]


def cut(x, low, high):
    if not 0 <= low <= high <= len(x):
        return x
    return x[low:high]


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    samples, rate = read_voc(sys.argv[1])
    key = sys.argv[3]
    n = [int(v) for v in sys.argv[4:]]
    plain = {"a": high_pass, "c": binary, "d": contrast, "e": delete_small, "f": lambda x: x[::-1],
             "h": fade}
    if key in plain:
        samples = plain[key](samples)
    elif key == "b":
        samples = volume(samples, n[0], n[1])
    elif key == "g":
        samples = echo(samples, n[0], n[1])
    elif key == "j":
        samples = cut(samples, n[0], n[1])
    elif key == "rate":
        rate = n[0]
    else:
        sys.exit("edit_reference: unknown key %s" % key)
    write_voc(sys.argv[2], samples, rate)


if __name__ == "__main__":
    main()
