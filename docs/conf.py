# Sphinx configuration of the secdrift manual (Markdown pages read by MyST).
#
# Built by `cmake --build build --target docs` (or `.ci/docs`), which stages
# these pages under build/docs/src together with what the build makes for
# them (_generated/: each program's --help text and the example plots), puts
# the built Python package on SECDRIFT_PYTHONPATH for the API reference, and
# runs sphinx-build with warnings as errors and every cross-reference checked
# (-W --keep-going -n).
import os
import pathlib
import re
import sys

here = pathlib.Path(__file__).resolve().parent
for entry in reversed(os.environ.get("SECDRIFT_PYTHONPATH", "").split(os.pathsep)):
    if entry:
        sys.path.insert(0, entry)


def _project_version():
    """The version of the top CMakeLists.txt's project(), the one --version prints."""
    for top in (os.environ.get("SECDRIFT_SOURCE_DIR"), here.parent):
        if top and (pathlib.Path(top) / "CMakeLists.txt").is_file():
            text = (pathlib.Path(top) / "CMakeLists.txt").read_text()
            found = re.search(r"project\(secdrift VERSION ([0-9.]+)", text)
            if found:
                return found.group(1)
    return "unknown"


project = "secdrift"
author = "the secdrift developers"
copyright = "the secdrift developers; BSD-3-Clause licence"
version = release = _project_version()

extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.mathjax"]
source_suffix = {".md": "markdown"}
root_doc = "index"
# _generated/ holds what build.py makes to be included in pages, not pages.
exclude_patterns = ["_build", "_generated"]

# Equations in $...$ and $$...$$, and [text](page.md#heading) links to any
# heading down to the third level.
myst_enable_extensions = ["dollarmath", "amsmath", "deflist"]
myst_heading_anchors = 3

autodoc_typehints = "none"
autodoc_member_order = "bysource"
# Docstrings name types in words ("array_like", "int or None"); under -n
# those are not cross-references to resolve.
nitpick_ignore_regex = [(r"py:class", r".*")]

html_theme = "alabaster"
html_title = "secdrift %s" % release
html_static_path = []


def _docstring_as_written(app, what, name, obj, options, lines):
    """Shows each docstring as the text help() shows, in its own layout.

    The package's docstrings are plain text laid out in aligned columns for
    help() and pydoc, not reStructuredText; read as markup their tables and
    indented lists would be misread. So the API pages give each one whole as
    a preformatted block under the signature autodoc makes.
    """
    if not lines:
        return
    text = list(lines)
    lines[:] = ["::", ""] + ["    " + line if line.strip() else "" for line in text] + [""]


def setup(app):
    app.connect("autodoc-process-docstring", _docstring_as_written)
