"""The programs' level: hear, explain and evaluate give the programs' own documents (tamview
--json, tameval --json, the templates files), parsed and compared whole; a stage of one's own is
scored by the same harness."""
import json
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import voicelib
from conftest import program, word, write_card_wav


def run(name, *args):
    return subprocess.run([program(name), *map(str, args)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120, check=True)


def tameval_json(*args):
    return json.loads(run("tameval", *args, "--json", "-").stdout)


@pytest.fixture(scope="module")
def templates_file(word_folder, tmp_path_factory):
    path = tmp_path_factory.mktemp("templates") / "templates.txt"
    run("tameval", "templates", word_folder, "-o", path)
    return path


@pytest.mark.parametrize("take,whole,with_templates", [
    ("mid/t1.wav", False, True),         # decided: distances, shares
    ("mid/t1.wav", True, False),         # the whole file, no rule
    ("mid/t4-quiet.wav", False, True),   # too quiet: nothing analysed
])
def test_explain_is_tamviews_trace(word_folder, templates_file, tmp_path, take, whole,
                                   with_templates):
    path = word_folder / take
    args = [path, "--json", "-"] + (["--whole"] if whole else []) + \
        (["--templates", templates_file] if with_templates else [])
    done = subprocess.run([program("tamview"), *map(str, args)], stdout=subprocess.PIPE,
                          timeout=60)
    expected = json.loads(done.stdout)
    take = voicelib.hear(str(path), whole=whole)
    got = voicelib.explain(take, templates=str(templates_file) if with_templates else None)
    assert got == expected
    # The picture is tamview's, byte for byte.
    png = tmp_path / "t.png"
    subprocess.run([program("tamview"), str(path), "--png", str(png)] +
                   (["--whole"] if whole else []), stdout=subprocess.PIPE, timeout=60)
    assert voicelib.explain(take)._repr_png_() == take._repr_png_() == png.read_bytes()


def test_a_take_holds_what_the_card_heard_and_the_cut(word_folder):
    take = voicelib.hear(word_folder / "low/t0.wav")
    trace = voicelib.explain(take)
    assert take.rate_hz == 8000 and take.heard.dtype == np.int8
    assert len(take.heard) == trace["heard"]["count"]
    assert take.samples.tobytes() == \
        take.heard[take.cut_start:take.cut_start + len(take.samples)].tobytes()
    assert take.energies.tolist() == trace["rule"]["energies"]
    assert np.array_equal(take.features, voicelib.features(take.samples))
    ends = [d for d in take.decisions if d["verdict"] == "end"]
    assert len(ends) == 1 and ends[0]["sample"] == take.cut_start + len(take.samples)


def test_the_floor_mark_cuts_a_quiet_word_the_fixed_mark_misses(tmp_path):
    # A word whose blocks stay under 200 but well over twice the silence's floor.
    path = tmp_path / "quiet.wav"
    write_card_wav(path, word(700, 0.5, 3, noise=0))
    assert not voicelib.hear(path).analysed
    floor = voicelib.hear(path, endpoint="floor")
    assert floor.analysed and floor.ended_by_rule
    assert min(floor.marks) >= 100


@pytest.mark.parametrize("options,kwargs", [
    ([], {}),
    (["--whole"], {"whole": True}),
    (["--templates", "TEMPLATES"], {"templates": "TEMPLATES"}),
])
def test_evaluate_is_tamevals_report(word_folder, templates_file, options, kwargs):
    options = [str(templates_file) if o == "TEMPLATES" else o for o in options]
    kwargs = {k: str(templates_file) if v == "TEMPLATES" else v for k, v in kwargs.items()}
    expected = tameval_json(word_folder, *options)
    assert expected["skipped"] and (expected["too_short"] or "whole" in kwargs)
    got = voicelib.evaluate(str(word_folder), **kwargs)
    assert got == expected
    # The seed's own stages plugged in as one's own give the same report, number for number.
    assert voicelib.evaluate(str(word_folder), features=voicelib.features, **kwargs) == expected
    assert voicelib.evaluate(str(word_folder), distance=voicelib.distortion, **kwargs) == expected


def test_the_reports_picture_is_tamevals(word_folder, tmp_path):
    png = tmp_path / "confusion.png"
    run("tameval", word_folder, "--png", png)
    assert voicelib.evaluate(word_folder)._repr_png_() == png.read_bytes()


def test_evaluate_of_a_list_and_of_pairs(word_folder, tmp_path):
    pairs = [(p, p.parent.name) for p in sorted(word_folder.glob("*/t[0-3].wav"))]
    listed = tmp_path / "takes.tsv"
    listed.write_text("".join(f"{p}\t{label}\n" for p, label in pairs))
    expected = tameval_json(listed)
    assert voicelib.evaluate(listed) == expected
    got = voicelib.evaluate(pairs)
    assert {k: v for k, v in got.items() if k != "source"} == \
        {k: v for k, v in expected.items() if k != "source"}


def test_methods_takes_a_word_and_rejection(word_folder):
    seed = voicelib.evaluate(word_folder)
    dtw = voicelib.evaluate(word_folder, method="dtw", takes_per_word=2)
    assert dtw["tested"] == seed["tested"] - 3  # one more template a label
    rows = {t["path"]: t for t in dtw.takes}
    trains = [t for t in dtw.takes if t["role"] == "trains"]
    assert len(trains) == 6
    # A take's distance to a slot is its nearest take's, by dynamic time warping.
    t = voicelib.Templates("dtw")
    tested = next(t_ for t_ in dtw.takes if t_["role"] == "test")
    for row in trains:
        t.train({"high": 0, "low": 1, "mid": 2}[row["label"]], voicelib.hear(row["path"]),
                keep=True)
    print_ = t.print_of(voicelib.hear(tested["path"]))
    for k in range(3):
        want = min(voicelib._voicelib._distance(print_, p, "dtw") for p in t.takes(k))
        assert rows[tested["path"]]["distances"][k] == np.float32(want)
    # Rejection: a threshold below every distance decides 10 for every take.
    rejected = voicelib.evaluate(word_folder, reject=0.001)
    assert rejected["correct"] == 0
    assert all(counts[-1] == sum(counts) for counts in rejected["confusion"]["counts"])


def test_a_stage_of_ones_own_that_raises_is_named_and_the_rest_go_on(word_folder):
    def features(samples):
        if len(samples) > 5000:  # the t2 takes, the longest
            raise ArithmeticError("too long for me")
        return voicelib.features(samples)[:, :6]  # six coefficients: compared by voicelib's DTW

    with pytest.warns(UserWarning, match="features raised ArithmeticError on '.*t2.wav'"):
        report = voicelib.evaluate(word_folder, method="dtw", features=features)
    failed = {e["path"] for e in report.errors}
    assert failed and all(Path(p).name == "t2.wav" for p in failed)
    skipped = {s["path"]: s["reason"] for s in report["skipped"]}
    assert all("features raised ArithmeticError: too long for me" == skipped[p] for p in failed)
    assert report["tested"] == voicelib.evaluate(word_folder)["tested"] - len(failed)
    assert report["correct"] > 0


def test_dtw_of_prints_of_another_width_is_voicelibs(word_folder):
    a = voicelib.features(voicelib.hear(word_folder / "low/t0.wav").samples)
    b = voicelib.features(voicelib.hear(word_folder / "low/t2.wav").samples)[3:]
    padded = [np.hstack([x, np.zeros((len(x), 3), np.float32)]) for x in (a, b)]
    assert voicelib._dtw(*padded) == pytest.approx(
        float(voicelib._voicelib._distance(a, b, "dtw")), rel=1e-6)


@pytest.mark.parametrize("kwargs,error,message", [
    ({"features": 3}, TypeError, "features must be a callable (a function), not int"),
    ({"distance": "cosine"}, TypeError, "distance must be a callable (a function), not str"),
    ({"features": lambda s: voicelib.features(s)[0]}, voicelib.StageError,
     "features gave a print of shape (10,)"),
    ({"features": lambda s: np.full((15, 10), np.nan)}, voicelib.StageError,
     "features gave a print holding NaN"),
    ({"distance": lambda a, b: float("nan")}, voicelib.StageError, "the distance gave NaN"),
    ({"distance": lambda a, b: "far"}, voicelib.StageError, "a number is needed"),
    ({"method": "cosine"}, ValueError, "method must be seed, dtw or dtw-frames, not 'cosine'"),
    ({"takes_per_word": 0}, ValueError, "takes_per_word must be from 1 to 64"),
    ({"endpoint": "loud"}, ValueError, "endpoint must be seed or floor"),
])
def test_bad_stages_raise_one_clear_exception(word_folder, kwargs, error, message):
    with pytest.raises(error) as caught:
        voicelib.evaluate(word_folder, **kwargs)
    assert message in str(caught.value)


def test_a_folder_without_takes_and_an_unreadable_take(tmp_path):
    with pytest.raises(ValueError, match="no takes"):
        voicelib.evaluate(tmp_path)
    with pytest.raises(ValueError, match="cannot read"):
        voicelib.hear(tmp_path / "none.wav")


def test_templates_trained_read_and_written_as_the_programs_keep_them(word_folder,
                                                                     templates_file, tmp_path):
    # Trained from each label's first take, as tameval templates chooses: the same file.
    firsts = {label: word_folder / label / "t0.wav" for label in ("high", "low", "mid")}
    t = voicelib.Templates.from_takes({k: firsts[label]
                                       for k, label in enumerate(("high", "low", "mid"))})
    t.write(tmp_path / "t.txt")
    assert (tmp_path / "t.txt").read_bytes() == templates_file.read_bytes()
    back = voicelib.Templates.read(templates_file)
    assert back.trained.tolist() == [True] * 3 + [False] * 7
    templates, trained = back.arrays()
    assert np.array_equal(templates, voicelib.read_templates(str(templates_file))[0])
    # Names and several takes a slot: version 2, read back the same.
    t.train("1", word_folder / "low/t1.wav", keep=True)
    t.name(1, "low")
    t.reject = 50
    t.write(tmp_path / "v2.txt")
    assert (tmp_path / "v2.txt").read_text().startswith("# tamrin templates 2")
    again = voicelib.Templates.read(tmp_path / "v2.txt")
    assert again.names[:3] == ["0", "low", "2"] and len(again.takes("low")) == 2
    assert again.reject == 50
    assert [p.tobytes() for p in again.takes(1)] == [p.tobytes() for p in t.takes(1)]


def test_lists_are_taken_as_numpy_takes_them(word_folder, templates_file):
    templates, trained = voicelib.read_templates(str(templates_file))
    m = voicelib.hear(word_folder / "mid/t2.wav").features
    flags = [bool(f) for f in trained]
    assert voicelib.recognize(m.tolist(), templates.tolist(), flags) == \
        voicelib.recognize(m, templates, trained) == 2
    assert np.array_equal(voicelib.distances(m, templates, [int(f) for f in flags]),
                          voicelib.distances(m, templates, trained), equal_nan=True)
    samples = voicelib.hear(word_folder / "mid/t2.wav").samples
    assert np.array_equal(voicelib.features(samples.tolist()), m)


def test_version_is_the_programs(tmp_path):
    done = subprocess.run([sys.executable, "-m", "voicelib", "--version"],
                          stdout=subprocess.PIPE, text=True, check=True)
    tamrin = subprocess.run([program("tamrin"), "--version"], stdout=subprocess.PIPE,
                            text=True, check=True)
    assert done.stdout.split(" ", 1)[1] == tamrin.stdout.split(" ", 1)[1]


def test_plot_draws_the_take_on_an_axis(word_folder):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    take = voicelib.hear(word_folder / "high/t0.wav")
    fig, ax = plt.subplots()
    assert take.plot(ax) is ax
    x, y = ax.lines[0].get_data()
    assert len(y) == len(take.heard) and x[-1] == pytest.approx((len(take.heard) - 1) / 8000)
    plt.close(fig)


def test_a_missing_system_library_is_one_line(tmp_path):
    backend = Path(__file__).resolve().parents[2] / "python"
    done = subprocess.run(
        [sys.executable, "-c", "import build_backend as b; b.build_wheel('.')"],
        cwd=backend, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        env={"PATH": "/usr/bin:/bin", "PKG_CONFIG_LIBDIR": str(tmp_path),
             "PYTHONDONTWRITEBYTECODE": "1"}, timeout=60)
    assert done.returncode == 1
    assert done.stderr.splitlines() == [
        "voicelib: cannot build: system libraries missing (Debian: libsndfile1-dev "
        "libsoxr-dev libsdl2-dev libpulse-dev libpng-dev libchafa-dev libcairo2-dev "
        "libfftw3-dev zlib1g-dev)"]


def test_the_stub_and_help_name_every_public_name():
    import ast
    import pydoc
    stub = Path(voicelib.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    typed = {getattr(n, "name", None) or getattr(getattr(n, "target", None), "id", None)
             for n in tree.body}
    assert set(voicelib.__all__) - typed == set()
    text = pydoc.render_doc(voicelib, renderer=pydoc.plaintext)
    assert [n for n in voicelib.__all__ if n not in text] == []
    for name in ("hear", "explain", "evaluate", "Templates"):
        assert getattr(voicelib, name).__doc__
