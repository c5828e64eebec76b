#!/usr/bin/env python3
"""Reads a Praat TextGrid in its long text format, as the format is described, without Praat.

The long text format is a list of "name = value" lines inside nested items:

    File type = "ooTextFile"
    Object class = "TextGrid"
    <blank line>
    xmin = 0
    xmax = 10.7
    tiers? <exists>
    size = N                    the number of tiers
    item []:
        item [1]:
            class = "IntervalTier"
            name = "words"
            xmin = 0
            xmax = 10.7
            intervals: size = M
            intervals [1]:
                xmin = 0
                xmax = 0.5
                text = ""       a string: double quotes, a quote inside doubled

Checks that it is one: the header, each tier's bounds equal to the grid's, its intervals
numbered 1 to M, each from where the one before it ends (the first at xmin, the last at xmax),
none of negative length. Prints one line a tier's interval, "XMIN<TAB>XMAX<TAB>TEXT", and exits
1 with the reason on standard error when the file is no such TextGrid.

    textgrid.py FILE
"""
import re
import sys


class Fault(Exception):
    pass


def lines_of(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def string_value(text):
    if not (len(text) >= 2 and text[0] == '"' and text[-1] == '"'):
        raise Fault(f"{text!r} is not a string")
    inner = text[1:-1]
    if re.search(r'(?<!")"(?!")', inner.replace('""', "")):
        raise Fault(f"{text!r} holds a lone double quote")
    return inner.replace('""', '"')


class Reader:
    def __init__(self, lines):
        self.lines = lines
        self.at = 0

    def next(self):
        while self.at < len(self.lines) and not self.lines[self.at].strip():
            self.at += 1
        if self.at == len(self.lines):
            raise Fault("the file ends too soon")
        line = self.lines[self.at].strip()
        self.at += 1
        return line

    def exact(self, expected):
        line = self.next()
        if line != expected:
            raise Fault(f"line {self.at}: {line!r}, expected {expected!r}")

    def field(self, name):
        line = self.next()
        m = re.fullmatch(re.escape(name) + r"\s*=\s*(.*?)\s*", line)
        if not m:
            raise Fault(f"line {self.at}: {line!r}, expected '{name} = ...'")
        return m.group(1)

    def number(self, name):
        value = self.field(name)
        try:
            return float(value)
        except ValueError:
            raise Fault(f"line {self.at}: {name} {value!r} is not a number") from None

    def count(self, name):
        value = self.field(name)
        if not value.isdigit():
            raise Fault(f"line {self.at}: {name} {value!r} is not a count")
        return int(value)


def read(path):
    r = Reader(lines_of(path))
    if string_value(r.field("File type")) != "ooTextFile":
        raise Fault("not a Praat text file")
    if string_value(r.field("Object class")) != "TextGrid":
        raise Fault("not a TextGrid")
    xmin, xmax = r.number("xmin"), r.number("xmax")
    r.exact("tiers? <exists>")
    tiers = []
    size = r.count("size")
    r.exact("item []:")
    for t in range(1, size + 1):
        r.exact(f"item [{t}]:")
        kind = string_value(r.field("class"))
        name = string_value(r.field("name"))
        if kind != "IntervalTier":
            raise Fault(f"tier {t} is a {kind}, not an IntervalTier")
        if (r.number("xmin"), r.number("xmax")) != (xmin, xmax):
            raise Fault(f"tier {t} does not span the grid")
        intervals = []
        at = xmin
        for i in range(1, r.count("intervals: size") + 1):
            r.exact(f"intervals [{i}]:")
            a, b = r.number("xmin"), r.number("xmax")
            text = string_value(r.field("text"))
            if a != at or b < a:
                raise Fault(f"tier {t}, interval {i}: {a} to {b} does not follow {at}")
            intervals.append((a, b, text))
            at = b
        if at != xmax:
            raise Fault(f"tier {t} ends at {at}, not at {xmax}")
        tiers.append((name, intervals))
    if r.at < len(r.lines) and any(line.strip() for line in r.lines[r.at:]):
        raise Fault(f"line {r.at + 1}: more after the last tier")
    return tiers


def main():
    try:
        for _, intervals in read(sys.argv[1]):
            for a, b, text in intervals:
                print(f"{a}\t{b}\t{text}")
    except Fault as fault:
        print(f"textgrid: {fault}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
