"""What the tests of the Python module share: the fixtures, tamrin driven through a pipe, and
sounds made for the file microphone."""
import os
import subprocess
import wave
from pathlib import Path

import numpy as np
import pytest

FIXTURES = Path(os.environ.get("FIXTURES", Path(__file__).resolve().parents[1] / "fixtures"))
TAMRIN = os.environ.get("TAMRIN")
TOOLS_DIR = os.environ.get("TOOLS_DIR")


def run_tamrin(folder, keys, mic, *options):
    """tamrin in folder with the keys on its standard input; its standard output as text."""
    if not TAMRIN:
        pytest.skip("TAMRIN names no program")
    done = subprocess.run([TAMRIN, "--display", "none", "--mic", str(mic), *options],
                          input=keys.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=folder, timeout=60, check=True)
    return done.stdout.decode("latin-1")


def write_card_wav(path, samples):
    """Signed 8-bit samples as an 8-bit WAV file at 8000 Hz, which the card hears unchanged."""
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(8000)
        w.writeframes((np.asarray(samples, dtype=np.int16) + 128).astype(np.uint8).tobytes())


def tone(seconds, hz, amplitude=60):
    t = np.arange(int(seconds * 8000))
    return np.round(amplitude * np.sin(2 * np.pi * hz * t / 8000)).astype(np.int8)


def silence(seconds):
    return np.zeros(int(seconds * 8000), dtype=np.int8)
