"""The tutorial notebook runs from its first cell to its last on the interpreter of these
tests (the module they test), and shows its pictures."""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

NOTEBOOK = Path(__file__).resolve().parents[2] / "examples" / "tutorial.ipynb"


def test_the_tutorial_runs_and_draws(tmp_path):
    try:
        import nbconvert  # noqa: F401
        import ipykernel  # noqa: F401
    except ImportError:
        if os.environ.get("CI"):
            raise
        pytest.skip("no nbconvert or ipykernel (Debian: jupyter-nbconvert python3-ipykernel)")
    # The kernel is this interpreter, whatever kernel the system has installed.
    spec = tmp_path / "jupyter" / "kernels" / "python3"
    spec.mkdir(parents=True)
    (spec / "kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "Python 3", "language": "python"}))
    env = {k: v for k, v in os.environ.items() if k != "MPLBACKEND"}  # the inline one draws
    # The notebook's folder of words goes in this test's scratch folder.
    (tmp_path / "scratch").mkdir()
    env.update(JUPYTER_PATH=str(tmp_path / "jupyter"), PYDEVD_DISABLE_FILE_VALIDATION="1",
               TMPDIR=str(tmp_path / "scratch"))
    env.pop("VOICE_WORDS", None)
    done = subprocess.run(
        [sys.executable, "-m", "jupyter", "nbconvert", "--to", "notebook", "--execute",
         "--ExecutePreprocessor.timeout=600", "--output-dir", str(tmp_path), str(NOTEBOOK)],
        cwd=NOTEBOOK.parent, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True, timeout=900)
    assert done.returncode == 0, done.stderr[-3000:]
    ran = json.loads((tmp_path / NOTEBOOK.name).read_text())
    outputs = [o for c in ran["cells"] if c["cell_type"] == "code" for o in c["outputs"]]
    assert not [o for o in outputs if o["output_type"] == "error"]
    # The take's plot, the confusion matrix, the explanation's picture and the methods' bars.
    pictures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(pictures) >= 4
    text = "".join("".join(o.get("text", "")) for o in outputs)
    assert "features=voicelib.features is the seed: True" in text
