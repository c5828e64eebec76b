"""The build backend of pip install . and pip wheel . (PEP 517): the project's own CMake build of
the module, packed as a wheel with the standard library alone.

It needs nothing from a package index (pyproject.toml requires nothing), so a venv installs the
module offline: cmake, ninja (or make), a C++20 compiler, pybind11 (Debian: pybind11-dev) and
the -dev packages of the system libraries the programs build against. A missing one is said in
one line before CMake runs.
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile
from pathlib import Path

TOP = Path(__file__).resolve().parents[1]
NAME = "voicelib"

# The system libraries the build needs (pkg-config module, Debian package).
SYSTEM_LIBRARIES = [
    ("sndfile", "libsndfile1-dev"),
    ("soxr", "libsoxr-dev"),
    ("sdl2", "libsdl2-dev"),
    ("libpulse", "libpulse-dev"),
    ("libpng", "libpng-dev"),
    ("chafa", "libchafa-dev"),
    ("cairo", "libcairo2-dev"),
    ("fftw3f", "libfftw3-dev"),
    ("zlib", "zlib1g-dev"),
]


class BuildError(SystemExit):
    pass


def _fail(line):
    print(f"voicelib: {line}", file=sys.stderr)
    raise BuildError(1)


def _version():
    text = (TOP / "CMakeLists.txt").read_text()
    return re.search(r"project\(voicebench VERSION ([0-9.]+)", text).group(1)


def _check_tools():
    for tool, package in (("cmake", "cmake"), ("pkg-config", "pkg-config")):
        if shutil.which(tool) is None:
            _fail(f"cannot build: {tool} is missing (Debian: {package})")
    missing = [package for module, package in SYSTEM_LIBRARIES
               if subprocess.run(["pkg-config", "--exists", module]).returncode != 0]
    if missing:
        _fail("cannot build: system libraries missing (Debian: " + " ".join(missing) + ")")
    import importlib.util
    if importlib.util.find_spec("pybind11") is None and not Path(
            "/usr/lib/cmake/pybind11").exists() and not Path(
            "/usr/share/cmake/pybind11").exists():
        _fail("cannot build: pybind11 is missing (Debian: pybind11-dev)")


def _build(out_dir):
    """Builds the package under out_dir/voicelib; returns that folder."""
    _check_tools()
    # One build folder for each interpreter (its headers), kept from one install to the next.
    include = sysconfig.get_paths()["include"]
    key = f"cp{sys.version_info.major}{sys.version_info.minor}-" + \
        hashlib.sha256(include.encode()).hexdigest()[:8]
    build = Path(os.environ.get("VOICE_PIP_BUILD_DIR", TOP / "build-pip" / key))
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    configure = ["cmake", "-S", str(TOP), "-B", str(build), *generator,
                 "-DCMAKE_BUILD_TYPE=Release", "-DVOICE_TESTS=OFF", "-DVOICE_WERROR=OFF",
                 "-DVOICE_SANITIZE=OFF", "-DVOICE_TSAN=OFF", "-DVOICE_FUZZ=OFF",
                 "-DVOICE_PYTHON=ON", "-DVOICE_MANPAGES=OFF",
                 f"-DPython_EXECUTABLE={sys.executable}"]
    jobs = os.environ.get("VOICE_PIP_JOBS", str(min(4, os.cpu_count() or 1)))
    for command in (configure, ["cmake", "--build", str(build), "--target", "voicelib_python",
                                "-j", jobs]):
        done = subprocess.run(command, stdout=sys.stderr)
        if done.returncode != 0:
            _fail(f"cannot build: {' '.join(command[:2])} failed (its output is above)")
    package = build / "python" / NAME
    target = Path(out_dir) / NAME
    shutil.copytree(package, target)
    for so in target.glob("_voicelib*.so"):
        if shutil.which("strip"):
            subprocess.run(["strip", "--strip-unneeded", str(so)], check=False)
    return target


def _tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    readme = "The speech workbench's routines in Python: a take heard, traced and drawn as " \
             "the programs do, a folder scored as tameval does, and a stage of one's own " \
             "scored by the same harness."
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
            "Summary: speech workbench: the recogniser's stages, traced and scored\n"
            "Requires-Python: >=3.9\nRequires-Dist: numpy\n"
            "Provides-Extra: plot\nRequires-Dist: matplotlib; extra == \"plot\"\n"
            f"Description-Content-Type: text/plain\n\n{readme}\n")


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory, package):
    version = _version()
    dist_info = f"{NAME}-{version}.dist-info"
    name = f"{NAME}-{version}-{_tag()}.whl"
    files = {}
    for path in sorted(package.rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts:
            files[f"{NAME}/{path.relative_to(package).as_posix()}"] = path.read_bytes()
    files[f"{dist_info}/METADATA"] = _metadata().encode()
    files[f"{dist_info}/WHEEL"] = (
        "Wheel-Version: 1.0\nGenerator: voicelib build_backend\nRoot-Is-Purelib: false\n"
        f"Tag: {_tag()}\n").encode()
    record = [_record_line(n, d) for n, d in files.items()] + [f"{dist_info}/RECORD,,"]
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(Path(wheel_directory) / name, "w", zipfile.ZIP_DEFLATED) as z:
        for n, d in files.items():
            z.writestr(n, d)
    return name


# The PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory() as scratch:
        return _write_wheel(wheel_directory, _build(scratch))


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = Path(metadata_directory) / f"{NAME}-{_version()}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(_metadata())
    return dist_info.name


def build_sdist(sdist_directory, config_settings=None):
    import tarfile
    version = _version()
    name = f"{NAME}-{version}.tar.gz"
    tracked = subprocess.run(["git", "-C", str(TOP), "ls-files", "-z"], stdout=subprocess.PIPE,
                             check=True).stdout.decode().split("\0")
    with tarfile.open(Path(sdist_directory) / name, "w:gz") as tar:
        for path in filter(None, tracked):
            tar.add(TOP / path, arcname=f"{NAME}-{version}/{path}")
        info = tarfile.TarInfo(f"{NAME}-{version}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        import io
        tar.addfile(info, io.BytesIO(data))
    return name
