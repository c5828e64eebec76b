"""Fails when an installed header of voicelib declares a variable a program could write.

Every installed header (cmake/install.cmake) is parsed by clang on its own, and each variable
it declares at namespace scope must be a constant (constexpr, or const at its top level, as the
analysis window is): the library's state belongs to its callers. Exits 77 (skipped) without
clang++.

    headers_declare_no_variable.py CLANGXX SOURCE_DIR HEADER...
"""
import re
import shutil
import subprocess
import sys

FILE = re.compile(r"[<, ](/[^:<>,]+|<[a-z -]+>):\d+:\d+")
NODE = re.compile(r"^([| `]*)[|`]-(\w+)")
VAR = re.compile(r"VarDecl 0x[0-9a-f]+ .*? (\w+) '([^']*)'(?::'[^']*')?(.*)$")
SCOPES = {"TranslationUnitDecl", "NamespaceDecl", "LinkageSpecDecl"}


def writable(type_text: str) -> bool:
    """Whether a variable of this type may be written: not const at its top level."""
    t = type_text.strip()
    if t.endswith("const"):
        return False
    return not (t.startswith("const ") and "*" not in t and "&" not in t)


def variables(clang: str, source_dir: str, header: str):
    """(name, type) of each writable namespace-scope variable that header itself declares."""
    path = f"{source_dir}/{header}"
    dump = subprocess.run(
        [clang, "-std=c++20", f"-I{source_dir}", "-x", "c++", "-fsyntax-only",
         "-fno-color-diagnostics", "-Xclang", "-ast-dump", path],
        capture_output=True, text=True, check=True).stdout
    current = None  # the file of the last location the dump printed
    scopes = ["TranslationUnitDecl"]  # the kinds of the nodes above, by depth
    for line in dump.splitlines():
        node = NODE.match(line)
        if not node:
            continue
        depth = len(node.group(1)) // 2 + 1
        kind = node.group(2)
        del scopes[depth:]
        at_namespace_scope = all(k in SCOPES for k in scopes)
        scopes.append(kind)
        files = FILE.findall(line)
        starts_in = files[0] if files else current
        if files:
            current = files[-1]
        if kind != "VarDecl" or not at_namespace_scope or starts_in is None:
            continue
        if not starts_in.endswith("/" + header):
            continue
        var = VAR.search(line)
        if var and writable(var.group(2)):
            yield var.group(1), var.group(2)


def main() -> int:
    clang, source_dir, headers = sys.argv[1], sys.argv[2], sys.argv[3:]
    if shutil.which(clang) is None:
        print(f"{clang} not found: skipped")
        return 77
    found = [f"  {h}: {name} ({type_text})" for h in headers
             for name, type_text in variables(clang, source_dir, h)]
    if found:
        print("An installed header declares a variable a program could write:")
        print("\n".join(found))
        return 1
    print(f"{len(headers)} installed headers declare no writable variable")
    return 0


if __name__ == "__main__":
    sys.exit(main())
