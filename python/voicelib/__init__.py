"""The speech workbench's routines in Python, with the programs' own arithmetic.

The programs' level:
  hear(path)         a sound file as tamrin --mic hears it: a Take (samples, cut, energies)
  explain(take)      tamview's --json trace as a dict; it shows tamview's picture in Jupyter
  evaluate(folder)   tameval --json's report; features= or distance= plug in a stage of your own
  Templates          template sets: read, write, trained from takes, names, several takes a slot

The routines (int8 samples at the card's rate, 8000 Hz unless said):
  features, distortion, distances, recognize   the 15 x 10 feature matrix and the decision
  end_point, Cut, BLOCK_SIZE, LOUD_THRESHOLD   the end-point rule
  the sample edits, read_voc, write_voc, read_templates, write_templates, the rate rules

Every array argument is taken as numpy.asarray takes it (a list works); a conversion that would
lose values is refused with a TypeError or ValueError naming the argument.
"""
import json as _json
import math as _math
import os as _os
import tempfile as _tempfile
import warnings as _warnings

import numpy as _np

from . import _voicelib
from ._voicelib import *  # noqa: F401,F403  (the routines)
from ._voicelib import Cut, Take, __version__  # noqa: F401

__all__ = [
    "hear", "explain", "evaluate", "Take", "Explanation", "Report", "Templates", "StageError",
    "METHODS", "ENDPOINTS", "VERSION",
    "features", "distortion", "distances", "recognize", "end_point", "Cut", "BLOCK_SIZE",
    "LOUD_THRESHOLD", "binary_operation", "contrast_enhancement", "cut_voice",
    "delete_small_energy", "echo_voice", "fade_voice", "high_pass_filter", "reverse_voice",
    "volume_extension", "read_voc", "write_voc", "read_templates", "write_templates",
    "time_constant", "rate_of_time_constant",
]

#: The version the programs print with --version (the project's, and its git revision).
VERSION = _voicelib._version()

#: The recognition methods: the seed's 15 frames spread evenly, dynamic time warping over
#: them, and dynamic time warping over a frame every 80 samples.
METHODS = ("seed", "dtw", "dtw-frames")
#: The end-point marks: the fixed one (200), or twice the noise floor (at least 100).
ENDPOINTS = ("seed", "floor")

_NO_TEMPLATE = 10
_DISTANCE_BOUND = 100000.0
_SHORTEST = 800


class StageError(ValueError):
    """A stage of one's own (features= or distance=) gave what the harness cannot score: the
    message names the stage, the take and what was wrong."""


# ----------------------------------------------------------------------------- hearing


def hear(path, whole=False, endpoint="seed"):
    """The sound file at path as tamrin --mic hears it: any file libsndfile reads, at any rate,
    heard by the card at 8000 Hz and cut by the end-point rule (endpoint="seed": the mark 200;
    "floor": twice the noise floor, at least 100, over at most 40000 samples heard). whole=True:
    all of the file is the word, as tameval --whole.

    Returns a Take: .heard (int8, every sample the card heard), .rate_hz (8000), .cut_start and
    .samples (the recording, int8), .energies (uint16, one per block of 80 heard samples), .marks,
    .decisions (the rule's restarts and end), .features (15 x 10 float32, or None when shorter
    than 800 samples). ValueError when the file cannot be heard."""
    if endpoint not in ENDPOINTS:
        raise ValueError(f"endpoint must be seed or floor, not {endpoint!r}")
    return _voicelib._hear(_os.fspath(path), bool(whole), endpoint)


def _take_png(take):
    """tamview's picture of the take (PNG bytes): Jupyter shows it."""
    return take._png()


def _plot(take, ax=None):
    """Draws the heard sound on a matplotlib axis (a new figure's when ax is None): the waveform
    against seconds, the block energies and the mark on a second axis, the cut shaded. Returns
    the axis. Needs matplotlib."""
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:  # matplotlib is optional
        raise ImportError("Take.plot needs matplotlib (Debian: python3-matplotlib)") from e
    if ax is None:
        ax = plt.figure(figsize=(9, 3)).add_subplot()
    rate = float(take.rate_hz)
    heard = take.heard
    ax.plot(_np.arange(len(heard)) / rate, heard, lw=0.5, color="tab:blue", label="heard")
    start = take.cut_start / rate
    ax.axvspan(start, start + len(take.samples) / rate, color="tab:green", alpha=0.2,
               label="cut")
    ax.set_xlabel("seconds")
    ax.set_ylabel("sample")
    energy = ax.twinx()
    blocks = (_np.arange(len(take.energies)) * BLOCK_SIZE + BLOCK_SIZE / 2) / rate
    energy.plot(blocks, take.energies, color="tab:orange", lw=1, label="energy")
    marks = take.marks
    if len(marks):
        energy.step(blocks[:len(marks)], marks, color="tab:red", lw=1, where="mid", label="mark")
    else:
        energy.axhline(LOUD_THRESHOLD, color="tab:red", lw=1, label="mark")
    energy.set_ylabel("block energy")
    ax.set_title(_os.path.basename(take.path))
    return ax


Take._repr_png_ = _take_png
Take.plot = _plot


class Explanation(dict):
    """tamview's --json trace of a take, as a dict (key for key, number for number); .take is the
    Take, decided on the templates when they were given. Jupyter shows tamview's picture."""

    def __init__(self, take):
        super().__init__(_json.loads(take._trace_json()))
        self.take = take

    def _repr_png_(self):
        return self.take._png()

    def png(self):
        """The picture as PNG bytes, as tamview --png writes it."""
        return self.take._png()

    def plot(self, ax=None):
        """The take's waveform, energies and cut on a matplotlib axis (Take.plot)."""
        return _plot(self.take, ax)


def explain(take_or_path, templates=None, method="seed"):
    """tamview's trace of a take (a Take, or a path heard as hear() hears it): what the card
    heard, the rule's energies and decisions, each frame's autocorrelation, predictor and
    cepstrum, the feature matrix and, with templates (a Templates or a templates file's path),
    the distances, the decision and each frame's share. A dict equal to tamview --json's."""
    if method != "seed":
        raise ValueError(f"tamview's trace is the seed method's, not {method!r}")
    take = take_or_path if isinstance(take_or_path, Take) else hear(take_or_path)
    if templates is not None:
        take = take._decided(_templates_of(templates)._vocabulary)
    return Explanation(take)


# ----------------------------------------------------------------------------- templates


def _slot_of(templates, slot):
    if isinstance(slot, str):
        k = templates._vocabulary_find(slot)
        if k < 0:
            raise ValueError(f"no slot is named {slot!r}")
        return k
    k = int(_np.asarray(slot))
    if not 0 <= k <= 9 or k != slot:
        raise ValueError(f"a slot is 0 to 9 or a slot's name, not {slot!r}")
    return k


class Templates:
    """A template set: 10 slots, each with a name and up to 64 takes' prints (frames x 10
    float32), the method that made them, cmn, and a rejection threshold (inf: none). Read and
    written as tamrin's templates file (version 1 when it fits, else version 2)."""

    def __init__(self, method="seed", cmn=False, reject=None):
        self._vocabulary = _voicelib._Vocabulary()
        self._vocabulary.method = method
        self._vocabulary.cmn = bool(cmn)
        self.reject = reject
        self.path = None  # the file it was read from or last written to

    @classmethod
    def read(cls, path):
        """The templates file at path (either version). ValueError naming the line at fault."""
        t = cls.__new__(cls)
        t._vocabulary = _voicelib._load_vocabulary(_os.fspath(path))
        t.path = _os.fspath(path)
        return t

    def write(self, path):
        """Writes the set at path (through a temporary file and a rename)."""
        _voicelib._save_vocabulary(_os.fspath(path), self._vocabulary)
        self.path = _os.fspath(path)

    @property
    def method(self):
        """The method the prints were made by: seed, dtw or dtw-frames."""
        return self._vocabulary.method

    @property
    def cmn(self):
        """Whether each print's cepstral means were subtracted."""
        return self._vocabulary.cmn

    @property
    def reject(self):
        """A nearest take farther than this decides 10, no template (inf: never)."""
        return self._vocabulary.reject

    @reject.setter
    def reject(self, value):
        value = _math.inf if value is None else float(value)
        if _math.isnan(value) or value < 0:
            raise ValueError(f"reject must be a distance of 0 or more, not {value!r}")
        self._vocabulary.reject = value

    @property
    def names(self):
        """The 10 slots' names (a slot without one is named by its number)."""
        return [self._vocabulary.name(k) for k in range(10)]

    def name(self, slot, name):
        """Names a slot (printable, no blanks at either end)."""
        self._vocabulary.set_name(_slot_of(self, slot), str(name))

    @property
    def trained(self):
        """10 bools: which slots hold a take."""
        return _np.array([len(self._vocabulary.takes(k)) > 0 for k in range(10)])

    def takes(self, slot):
        """The prints of a slot's takes: a list of float32 arrays of shape (frames, 10)."""
        return self._vocabulary.takes(_slot_of(self, slot))

    def print_of(self, take):
        """The print of a take (a Take, a path, or int8 samples of a cut word) by this set's
        method."""
        if isinstance(take, (str, _os.PathLike)):
            take = hear(take)
        samples = take.samples if isinstance(take, Take) else take
        return _voicelib._print(samples, self.method, self.cmn)

    def train(self, slot, take, name=None, keep=False):
        """Trains a slot (0 to 9, or its name) on a take: a Take, a path, int8 samples, or a
        print (float array of shape (frames, 10)). keep=True adds the take to the slot's others;
        else it replaces them (as tamrin trains a slot)."""
        k = _slot_of(self, slot)
        a = _np.asarray(take) if not isinstance(take, (Take, str, _os.PathLike)) else None
        if a is not None and a.ndim == 2:
            print_ = a
        else:
            if isinstance(take, Take) and not take.analysed:
                raise ValueError(f"{take.path!r} is too short to train: "
                                 f"{len(take.samples)} samples, {_SHORTEST} needed")
            print_ = self.print_of(take)
        if not keep:
            self._vocabulary.clear(k)
        self._vocabulary.add(k, print_)
        if name is not None:
            self.name(k, name)

    @classmethod
    def from_takes(cls, takes, method="seed", cmn=False, reject=None):
        """A set trained from {slot or name: [takes...]}: several takes a slot; a str key names
        the next free slot."""
        t = cls(method, cmn, reject)
        free = 0
        for key, items in dict(takes).items():
            if isinstance(key, str) and not key.isdigit():
                while free < 10 and t.trained[free]:
                    free += 1
                if free == 10:
                    raise ValueError("at most 10 slots")
                slot, name = free, key
            else:
                slot, name = int(key), None
            if isinstance(items, (str, _os.PathLike, Take)):
                items = [items]
            for i, item in enumerate(items):
                t.train(slot, item, name=name, keep=i > 0)
        return t

    def arrays(self):
        """The set as read_templates gives a version 1 file: (templates (10, 15, 10) float32,
        trained (10,) bool). ValueError when a slot holds other than one 15-frame seed print."""
        if not self._vocabulary.fits_version_1():
            raise ValueError("these templates hold more than one seed print a slot")
        out = _np.zeros((10, 15, 10), _np.float32)
        for k in range(10):
            takes = self._vocabulary.takes(k)
            if takes:
                out[k] = takes[0]
        return out, self.trained

    def __repr__(self):
        counts = ", ".join(f"{self.names[k]}: {len(self._vocabulary.takes(k))}"
                           for k in range(10) if self.trained[k])
        return f"Templates({self.method}{', cmn' if self.cmn else ''}; {counts or 'empty'})"


def _slot_index(templates, name):
    names = templates.names
    return names.index(name) if name in names else -1


Templates._vocabulary_find = _slot_index


def _templates_of(templates):
    if isinstance(templates, Templates):
        return templates
    if isinstance(templates, (str, _os.PathLike)):
        return Templates.read(templates)
    raise TypeError("templates must be a Templates or a templates file's path, not "
                    f"{type(templates).__name__}")


# ----------------------------------------------------------------------------- evaluation

# tameval's roles and outcomes, as its report counts them.
_TEST, _TRAINS, _UNTRAINED, _UNTESTABLE = range(4)
_ANALYSED, _TOO_SHORT, _SKIPPED = range(3)


def _stage(fn, what):
    if fn is not None and not callable(fn):
        raise TypeError(f"{what} must be a callable (a function), not {type(fn).__name__}")
    return fn


def _checked_print(value, take, stage):
    try:
        a = _np.asarray(value, dtype=_np.float64)
    except (TypeError, ValueError) as e:
        raise StageError(f"{stage} gave no array of numbers for {take!r}: {e}") from None
    if a.ndim == 1:
        raise StageError(f"{stage} gave a print of shape {a.shape} for {take!r}: one row a "
                         "frame is needed, shape (frames, coefficients)")
    if a.ndim != 2 or a.shape[0] < 1 or a.shape[1] < 1:
        raise StageError(f"{stage} gave a print of shape {a.shape} for {take!r}: shape "
                         "(frames, coefficients) is needed")
    if not _np.all(_np.isfinite(a)):
        raise StageError(f"{stage} gave a print holding NaN or infinity for {take!r}")
    return a.astype(_np.float32)


def _dtw(a, b):
    """Dynamic time warping, the symmetric step pattern, normalised as voicelib's: the squared
    Euclidean local distance, g(i, j) = min(g(i-1, j) + d, g(i-1, j-1) + 2 d, g(i, j-1) + d),
    g(N-1, M-1) x 15 / (N + M)."""
    d = ((a[:, None, :].astype(_np.float64) - b[None, :, :]) ** 2).sum(axis=2)
    n, m = d.shape
    g = _np.full((n, m), _np.inf)
    for i in range(n):
        for j in range(m):
            if i == 0 and j == 0:
                g[i, j] = 2 * d[0, 0]
                continue
            best = _np.inf
            if i > 0:
                best = min(best, g[i - 1, j] + d[i, j])
            if i > 0 and j > 0:
                best = min(best, g[i - 1, j - 1] + 2 * d[i, j])
            if j > 0:
                best = min(best, g[i, j - 1] + d[i, j])
            g[i, j] = best
    return float(g[-1, -1] * 15 / (n + m))


def _own_distance(method):
    """The method's distance for prints of any width (those of 10 coefficients go to voicelib's
    own arithmetic)."""
    def distance(a, b):
        if a.shape[1] == 10 and (method != "seed" or (len(a) == 15 and len(b) == 15)):
            return float(_voicelib._distance(a, b, method))
        if method == "seed":
            if a.shape != b.shape:
                raise StageError(f"the seed's distance compares prints of one shape, not "
                                 f"{a.shape} and {b.shape} (use method='dtw')")
            return float(((a.astype(_np.float64) - b) ** 2).sum())
        if a.shape[1] != b.shape[1]:
            raise StageError(f"prints of {a.shape[1]} and {b.shape[1]} coefficients")
        return _dtw(a, b)
    return distance


def _decide(print_, slots, distance, reject, take):
    """voicelib's decision with a distance of one's own: each slot's nearest take, the nearest
    slot below 100000 (the lowest number winning ties), rejected when farther than reject."""
    dist = [float("nan")] * 10
    for k, takes in enumerate(slots):
        for reference in takes:
            value = distance(print_, reference)
            try:
                value = float(value)
            except (TypeError, ValueError):
                raise StageError(f"the distance gave {value!r} for {take!r} against slot {k}: "
                                 "a number is needed") from None
            if _math.isnan(value):
                raise StageError(f"the distance gave NaN for {take!r} against slot {k}")
            if _math.isnan(dist[k]) or value < dist[k]:
                dist[k] = value
    chosen, best = _NO_TEMPLATE, None
    for k in range(10):
        if not _math.isnan(dist[k]) and (best is None or dist[k] < best):
            chosen, best = k, dist[k]
    if best is None or not best < _DISTANCE_BOUND:
        chosen = _NO_TEMPLATE
    elif reject is not None and best > reject:
        chosen = _NO_TEMPLATE
    return chosen, dist


class Report(dict):
    """tameval --json's report, as a dict. .takes: one dict a take (path, label, role, decision,
    distances); .errors: the takes a stage of one's own raised on, with the exception. Jupyter
    shows the confusion matrix as tameval --png draws it."""

    def png(self):
        """The confusion matrix as tameval --png draws it (PNG bytes)."""
        with _tempfile.TemporaryDirectory() as scratch:
            path = _os.path.join(scratch, "confusion.png")
            _voicelib._confusion_png(path, *self._run)
            with open(path, "rb") as f:
                return f.read()

    def _repr_png_(self):
        return self.png()


def _source_of(folder_or_list, scratch):
    if isinstance(folder_or_list, (str, _os.PathLike)):
        return _os.fspath(folder_or_list)
    pairs = list(folder_or_list)
    lines = []
    for item in pairs:
        try:
            path, label = item
        except (TypeError, ValueError):
            raise TypeError("a list of takes holds (path, label) pairs, not "
                            f"{item!r}") from None
        lines.append(f"{_os.path.abspath(_os.fspath(path))}\t{label}\n")
    name = _os.path.join(scratch, "takes.tsv")
    with open(name, "w", encoding="utf-8") as f:
        f.writelines(lines)
    return name


def evaluate(folder_or_list, templates=None, method=None, takes_per_word=1, reject=None,
             whole=False, endpoint="seed", cmn=None, features=None, distance=None):
    """Scores the recogniser as tameval does and returns tameval --json's report (a Report).

    folder_or_list: a folder DIR/LABEL/NAME, a list file of PATH<TAB>LABEL lines, or a list of
    (path, label) pairs. templates: a Templates or a templates file (every take is then a test);
    without them each label's first takes_per_word takes in name order that can be one train its
    slot. method: seed (the default), dtw or dtw-frames. reject: a distance past which the
    nearest take decides 10 (none by default).

    A stage of one's own: features=fn takes the cut word's int8 samples (shape (n,), 8000 Hz)
    and gives its print, a float array of shape (frames, coefficients); distance=fn takes two
    prints and gives a number. The harness hears and cuts every take as the programs do and
    scores what the stage gives with the same report, so features=voicelib.features gives the
    seed's report exactly. An exception raised by a stage names the take (Report.errors, and a
    warning): that take is skipped and the rest go on. A stage that is not callable, or gives a
    print of a wrong shape, NaN or no number, raises TypeError or StageError at once."""
    features = _stage(features, "features")
    distance = _stage(distance, "distance")
    if endpoint not in ENDPOINTS:
        raise ValueError(f"endpoint must be seed or floor, not {endpoint!r}")
    per_word = int(takes_per_word)
    if per_word != takes_per_word or not 1 <= per_word <= 64:
        raise ValueError(f"takes_per_word must be from 1 to 64, not {takes_per_word!r}")
    given = _templates_of(templates) if templates is not None else None
    if method is None:
        method = given.method if given is not None else "seed"
    if method not in METHODS:
        raise ValueError(f"method must be seed, dtw or dtw-frames, not {method!r}")
    if given is not None and given.method != method:
        raise ValueError(f"the templates were made by {given.method}, not {method}")
    if cmn is None:
        cmn = given.cmn if given is not None else False
    if reject is None and given is not None and _math.isfinite(given.reject):
        reject = given.reject
    if reject is not None:
        reject = float(reject)
        if _math.isnan(reject) or reject < 0:
            raise ValueError(f"reject must be a distance of 0 or more, not {reject!r}")

    with _tempfile.TemporaryDirectory() as scratch:
        source = _source_of(folder_or_list, scratch)
        found = _voicelib._find_takes(source)
        shown = source if isinstance(folder_or_list, (str, _os.PathLike)) else \
            f"a list of {len(found.takes)} takes"
    for note in found.notes:
        _warnings.warn(note, stacklevel=2)

    takes = found.takes
    results = [[_TEST, _SKIPPED, True, 0, -1, [0.0] * 10, ""] for _ in takes]
    prints = [None] * len(takes)
    errors = []

    def analyse(i, whole):
        path = takes[i][0]
        r = results[i]
        try:
            take = hear(path, whole, endpoint)
        except ValueError as e:
            r[6] = str(e).split(": ", 1)[1] if str(e).startswith("cannot read") else str(e)
            return False
        r[2], r[3] = take.ended_by_rule, len(take.samples)
        if not take.analysed:
            r[1] = _TOO_SHORT
            if not whole and take._loudest <= LOUD_THRESHOLD:
                r[6] = f"no block reached {LOUD_THRESHOLD}, the mark"
            return False
        if features is None:
            p = _voicelib._print(take.samples, method, bool(cmn))
        else:
            try:
                value = features(take.samples)
            except Exception as e:  # a stage of one's own: named, and the rest go on
                errors.append({"path": path, "stage": "features", "error": e})
                r[6] = f"features raised {type(e).__name__}: {e}"
                return False
            p = _checked_print(value, path, "features")
            if cmn:
                p = (p - p.astype(_np.float64).mean(axis=0)).astype(_np.float32)
        r[1] = _ANALYSED
        prints[i] = p
        return True

    # The templates: given, or each label's first takes that can be one.
    slots = [[] for _ in range(10)]
    if given is not None:
        for k in range(10):
            slots[k] = list(given.takes(k))
    else:
        for label in range(len(found.labels)):
            trained = 0
            for i, (path, own) in enumerate(takes):
                if own != label or trained == per_word:
                    continue
                if analyse(i, False):  # templates are cut by the rule, as tameval cuts them
                    results[i][0] = _TRAINS
                    slots[found.slot[label]].append(prints[i])
                    trained += 1
                else:
                    results[i][0] = _UNTRAINED
    trained_slots = [len(s) > 0 for s in slots]

    standard = distance is None and all(
        p.shape[1] == 10 and (method != "seed" or len(p) == 15) for s in slots for p in s)
    vocabulary = None
    if standard:
        vocabulary = _voicelib._Vocabulary()
        vocabulary.method = method
        vocabulary.cmn = bool(cmn)
        for k in range(10):
            for p in slots[k]:
                vocabulary.add(k, p)
    measure = distance if distance is not None else _own_distance(method)

    for i, (path, label) in enumerate(takes):
        r = results[i]
        if r[0] != _TEST:
            continue
        if not trained_slots[found.slot[label]]:
            r[0] = _UNTESTABLE
            continue
        if not analyse(i, whole):
            continue
        p = prints[i]
        if vocabulary is not None and p.shape[1] == 10 and (method != "seed" or len(p) == 15):
            slot, dist, _, _, _, _ = _voicelib._decide(
                p, vocabulary, _math.inf if reject is None else reject)
            r[4], r[5] = int(slot), [float(d) for d in dist]
            continue
        try:
            slot, dist = _decide(p, slots, measure, reject, path)
        except StageError:
            raise
        except Exception as e:  # the distance of one's own raised: named, the rest go on
            if distance is None:
                raise
            errors.append({"path": path, "stage": "distance", "error": e})
            r[1], r[6] = _SKIPPED, f"distance raised {type(e).__name__}: {e}"
            continue
        r[4], r[5] = slot, dist

    for e in errors:
        _warnings.warn(f"{e['stage']} raised {type(e['error']).__name__} on {e['path']!r}: "
                       f"{e['error']}", stacklevel=2)
    templates_file = "" if given is None else (given.path or "(templates given)")
    text = _voicelib._report(shown, found, templates_file, trained_slots,
                             [tuple(r) for r in results], bool(whole))
    report = Report(_json.loads(text))
    report._run = (found, trained_slots, [tuple(r) for r in results])
    report.errors = errors
    roles = ("test", "trains", "untrained", "untestable")
    report.takes = [
        {"path": path, "label": found.labels[label], "role": roles[r[0]],
         "decision": r[4] if r[1] == _ANALYSED and r[0] == _TEST else None,
         "distances": _np.array(r[5], _np.float32) if r[1] == _ANALYSED and r[0] == _TEST
         else None}
        for (path, label), r in zip(takes, results)]
    return report
