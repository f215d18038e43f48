"""The README's Python lines run as they stand, from a folder laid out as the
top of the sources after .ci/examples (examples/, and the driftbody example's
records under build/examples-out/), with the package of this build."""

import os
import re
import shutil

from conftest import ROOT


def test_the_readme_python_lines_run(tmp_path, monkeypatch):
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), re.DOTALL)
    assert len(blocks) == 1
    os.symlink(os.path.join(ROOT, "examples"), tmp_path / "examples")
    out = tmp_path / "build" / "examples-out" / "driftbody"
    out.mkdir(parents=True)
    shutil.copyfile(os.path.join(ROOT, "examples", "driftbody", "expected", "driftbody.sal"),
                    out / "driftbody.sal")
    monkeypatch.chdir(tmp_path)
    names = {}
    exec(compile(blocks[0], "README.md", "exec"), names)
    assert names["r"].shape == () and names["s"].shape == (600, 4)
    assert len(names["m"]) == 272 and len(names["df"]) == 80
