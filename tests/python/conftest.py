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


TAMVIEW = os.environ.get("TAMVIEW")
TAMEVAL = os.environ.get("TAMEVAL")


def program(name):
    path = {"tamview": TAMVIEW, "tameval": TAMEVAL, "tamrin": TAMRIN}[name]
    if not path:
        pytest.skip(f"{name.upper()} names no program")
    return path


def word(hz, seconds=0.5, amplitude=50, seed=0, noise=3):
    """A 'word' the rule cuts: a tone with a little noise (a pure tone's predictor is unstable),
    between 0.3 s of silence before and 0.7 s after."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * 8000))
    body = amplitude * np.sin(2 * np.pi * hz * t / 8000) * (1 + 0.2 * np.sin(2 * np.pi * 3 * t / 8000))
    body = np.round(body + rng.normal(0, noise, len(t))).clip(-127, 127).astype(np.int8)
    return np.concatenate([silence(0.3), body, silence(0.7)])


@pytest.fixture(scope="session")
def word_folder(tmp_path_factory):
    """Three labels of four takes each (tones of their own pitch, said at three lengths and
    levels), one take too quiet to cut, and one file no sound library reads."""
    root = tmp_path_factory.mktemp("words")
    for label, hz in (("high", 1800), ("low", 300), ("mid", 800)):
        (root / label).mkdir()
        for i, (seconds, amplitude) in enumerate([(0.5, 50), (0.4, 60), (0.6, 40), (0.45, 55)]):
            write_card_wav(root / label / f"t{i}.wav",
                           word(hz * (1 + 0.03 * i), seconds, amplitude, seed=i))
    write_card_wav(root / "mid" / "t4-quiet.wav", word(800, 0.5, 1))
    (root / "low" / "t5-broken.wav").write_bytes(b"RIFF not a sound")
    return root
