"""Each edit operation as the programs' menus run it (the voiceop tool), the card's rate rules,
VOC files written and read, and bad input refused with a clear message."""
import shutil
import subprocess

import numpy as np
import pytest

import voicelib
from conftest import FIXTURES, TOOLS_DIR

EDITS = [  # menu key and its numbers, the module's call
    ("a", [], lambda s: voicelib.high_pass_filter(s)),
    ("b", [3, 2], lambda s: voicelib.volume_extension(s, 3, 2)),
    ("c", [], lambda s: voicelib.binary_operation(s)),
    ("d", [], lambda s: voicelib.contrast_enhancement(s)),
    ("e", [], lambda s: voicelib.delete_small_energy(s)),
    ("f", [], lambda s: voicelib.reverse_voice(s)),
    ("g", [70, 300], lambda s: voicelib.echo_voice(s, 70, 300)),
    ("h", [], lambda s: voicelib.fade_voice(s)),
    ("j", [100, 1700], lambda s: voicelib.cut_voice(s, 100, 1700)),
]


@pytest.mark.parametrize("key,numbers,call", EDITS, ids=[e[0] for e in EDITS])
def test_each_edit_is_the_menus_own(tmp_path, key, numbers, call):
    tool = shutil.which("voiceop", path=TOOLS_DIR or "")
    if not tool:
        pytest.skip("no voiceop tool")
    source = str(FIXTURES / "voc/tone.voc")
    subprocess.run([tool, source, str(tmp_path / "out.voc"), key, *map(str, numbers)],
                   check=True)
    sound, _ = voicelib.read_voc(source)
    kept = sound.copy()
    edited = call(sound)
    assert np.array_equal(sound, kept), "the argument is left as it was"
    expected, _ = voicelib.read_voc(str(tmp_path / "out.voc"))
    assert edited.dtype == np.int8 and np.array_equal(edited, expected)


def test_rate_rules_and_voc_round_trip(tmp_path):
    assert [voicelib.time_constant(r) for r in (8000, 10000, 11111, 44100)] == [131, 156, 166, 234]
    # 255 runs at 1000000 Hz, which the 16-bit rate keeps as 1000000 mod 65536.
    assert [voicelib.rate_of_time_constant(t) for t in (0, 131, 156, 255)] == [3906, 8000, 10000,
                                                                              16960]
    samples = np.array([0, 1, -1, 127, -128, 5], dtype=np.int8)
    path = str(tmp_path / "x.voc")
    voicelib.write_voc(path, samples, 11025)
    back, rate = voicelib.read_voc(path)
    assert np.array_equal(back, samples)
    assert rate == voicelib.rate_of_time_constant(voicelib.time_constant(11025))
    assert (tmp_path / "x.voc").stat().st_size == 33 + len(samples)


BAD = [
    (lambda: voicelib.features(np.zeros(400, dtype=np.float64)), TypeError, "int8 samples, not float64"),
    # Array-likes are taken as numpy takes them, unless a value would be lost.
    (lambda: voicelib.features([0.5, 1.5]), TypeError, "int8 samples, not float64"),
    (lambda: voicelib.features([1, 300]), ValueError, "from -128 to 127, not 300"),
    (lambda: voicelib.features(np.array([1, 200], np.uint8)), ValueError, "not 200"),
    (lambda: voicelib.features(np.zeros(0, dtype=np.int8)), ValueError, "holds no sample"),
    (lambda: voicelib.features(np.zeros(70000, dtype=np.int8)), ValueError, "at most 65535"),
    (lambda: voicelib.features(np.zeros((20, 20), dtype=np.int8)), ValueError, "one-dimensional"),
    (lambda: voicelib.echo_voice(np.zeros(9, dtype=np.int8), 1, -1), ValueError,
     "delay must be from 0 to 65535, not -1"),
    (lambda: voicelib.time_constant(0), ValueError, "rate must be from 1 to 65535, not 0"),
    # A number of any size is out of range, not of another type; a float is of another type.
    (lambda: voicelib.echo_voice(np.zeros(9, dtype=np.int8), 10**30, 1), ValueError,
     "ratio must be from -32768 to 32767, not 1000000000000000000000000000000"),
    (lambda: voicelib.cut_voice(np.zeros(9, dtype=np.int8), 0, -2**70), ValueError,
     "high must be from 0 to 65535, not -1180591620717411303424"),
    (lambda: voicelib.time_constant(np.uint64(2**64 - 1)), ValueError,
     "rate must be from 1 to 65535, not 18446744073709551615"),
    (lambda: voicelib.echo_voice(np.zeros(9, dtype=np.int8), 1.5, 1), TypeError, "incompatible"),
    (lambda: voicelib.recognize(np.zeros((15, 9), np.float32), np.zeros((10, 15, 10), np.float32),
                                np.zeros(10, bool)), ValueError, "matrix must be of shape (15, 10)"),
    (lambda: voicelib.distances(np.full((15, 10), "a"), np.zeros((10, 15, 10), np.float32),
                                np.zeros(10, bool)), TypeError, "matrix must be real numbers, not <U1"),
    (lambda: voicelib.recognize(np.zeros((15, 10)), np.zeros((10, 15, 10)), [1, 0, 2] + [0] * 7),
     ValueError, "trained must be flags, 0 or 1, not 2"),
    (lambda: voicelib.recognize(np.zeros((15, 10), np.float32), np.zeros((10, 15, 10), np.float32),
                                np.zeros(9, bool)), ValueError, "10 flags"),
    (lambda: voicelib.read_voc(str(FIXTURES / "voc/packed_adpcm4.voc")), ValueError,
     "Invalid VOC file format. Only 8-bit and 16-bit PCM, mono or stereo, is read; this file "
     "holds 4-bit ADPCM."),
    (lambda: voicelib.read_voc("/nonexistent/x.voc"), ValueError, "cannot be read"),
    (lambda: voicelib.write_voc("/nonexistent/x.voc", np.zeros(9, np.int8)), ValueError,
     "VOC file saving error."),
    (lambda: voicelib.read_templates(str(FIXTURES / "voc/valid.voc")), ValueError,
     "line 1: not a templates file"),
]


@pytest.mark.parametrize("call,error,message", BAD, ids=[b[2][:30] for b in BAD])
def test_bad_input_raises_with_a_clear_message(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert message in str(caught.value)
