"""python -m voicelib --version: the version the programs print."""
import sys

from . import VERSION


def main(argv):
    if argv == ["--version"]:
        print(f"voicelib {VERSION}")
        return 0
    print("usage: python -m voicelib --version", file=sys.stderr)
    return 2


sys.exit(main(sys.argv[1:]))
