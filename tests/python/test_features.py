"""The module's features and decision are the C++ routines' own: the unit tests' reference
values, the C++ matrix bit for bit, tamrin's key 8 print, and tamrin's decision with the
templates file it saved."""
import re
import shutil
import subprocess

import numpy as np
import pytest

import voicelib
from conftest import FIXTURES, TOOLS_DIR, run_tamrin, silence, tone, write_card_wav


def test_reference_frames_of_the_unit_tests():
    # An impulse of 100 at sample 150: the first frame is the one the C++ unit test checks.
    impulse = np.zeros(300, dtype=np.int8)
    impulse[150] = 100
    expected = [-0.9009, -0.3983, -0.2288, -0.1422, -0.08859,
                -0.05120, -0.02288, -0.00004, 0.01936, 0.03654]
    tolerance = [0.00005] * 4 + [0.000005] * 6
    m = voicelib.features(impulse)
    assert m.shape == (15, 10) and m.dtype == np.float32
    assert np.all(np.abs(m[0] - expected) <= tolerance)
    assert np.all(voicelib.features(np.zeros(400, dtype=np.int8)) == 0)


def test_the_matrix_of_a_voc_file_is_the_cpp_one_bit_for_bit(tmp_path):
    tool = shutil.which("featuredump", path=TOOLS_DIR or "")
    if not tool:
        pytest.skip("no featuredump tool")
    out = subprocess.run([tool, str(FIXTURES / "voc/tone.voc")], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    cpp = np.array([[float.fromhex(v) for v in line.split()] for line in out.splitlines()],
                   dtype=np.float32)
    sound, rate = voicelib.read_voc(str(FIXTURES / "voc/tone.voc"))
    assert (sound.dtype, len(sound), rate) == (np.int8, 2000, 8000)
    assert voicelib.features(sound).tobytes() == cpp.tobytes()


def test_key_8_prints_the_module_matrix(tmp_path):
    shutil.copy(FIXTURES / "voc/tone.voc", tmp_path)
    out = run_tamrin(tmp_path, "5tone.voc\n8 0", "tone.voc")
    printed = re.findall(r"FRAME.*\n", out)
    sound, _ = voicelib.read_voc(str(tmp_path / "tone.voc"))
    ours = ["FRAME %2d FEA=" % f + "".join("%2.2f " % v for v in row) + "\n"
            for f, row in enumerate(voicelib.features(sound))]
    assert printed == ours


def words():
    """Four tone words, each after silence: three to train slots 0 to 2, one near the second."""
    parts = []
    for hz in (400, 1100, 2300, 1150):
        parts += [silence(0.4), tone(0.4, hz)]
    return np.concatenate(parts + [silence(1.0)])


def test_the_decision_with_a_templates_file_that_tamrin_saved(tmp_path):
    write_card_wav(tmp_path / "mic.wav", words())
    # Train slots 0, 1 and 2, test the fourth word, keep it in test.voc, quit.
    out = run_tamrin(tmp_path, "10\n 11\n 12\n 2 6test.voc\n0", "mic.wav",
                     "--templates", "t.txt")
    said = re.findall(r"Recognition Result -> (\d+)", out)
    assert len(said) == 1
    templates, trained = voicelib.read_templates(str(tmp_path / "t.txt"))
    assert list(trained) == [True] * 3 + [False] * 7
    sound, _ = voicelib.read_voc(str(tmp_path / "test.voc"))
    m = voicelib.features(sound)
    decision = voicelib.recognize(m, templates, trained)
    assert decision == int(said[0]) == 1
    d = voicelib.distances(m, templates, trained)
    assert np.isnan(d[3:]).all() and int(np.nanargmin(d)) == decision
    assert d[1] == voicelib.distortion(templates[1], m)
    # Written again, the file reads back the same, bit for bit.
    voicelib.write_templates(str(tmp_path / "again.txt"), templates, trained)
    assert (tmp_path / "again.txt").read_bytes() == (tmp_path / "t.txt").read_bytes()


def test_the_end_point_rule_cuts_what_the_card_recorded(tmp_path):
    sound = np.concatenate([silence(0.3), tone(0.25, 700), silence(0.05), tone(0.3, 500),
                            silence(1.0)])
    write_card_wav(tmp_path / "mic.wav", sound)
    run_tamrin(tmp_path, "10\n 6first.voc\n0", "mic.wav")
    recorded, _ = voicelib.read_voc(str(tmp_path / "first.voc"))
    cut = voicelib.end_point(sound)
    assert cut.ended and cut.start % 80 == 0
    assert np.array_equal(sound[cut.start:cut.start + cut.length], recorded)
    assert len(cut.energies) == len(sound) // 80
    assert cut.energies.dtype == np.uint16
    assert cut.energies[0] == 0 and cut.energies[cut.start // 80] > voicelib.LOUD_THRESHOLD
