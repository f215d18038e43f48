"""Where `cmake --install` puts the package secdrift for an install prefix:
the folder under that prefix from which this interpreter imports packages.

    python3 site_dir.py PREFIX    prints the folder, then "imported" or "not imported"

It is the first of the interpreter's site folders (its own or Debian's
dist-packages, a venv's site-packages, and the user site, which
PYTHONUSERBASE moves) that lies in PREFIX/lib*/; so /usr/local gives
Debian's /usr/local/lib/python3.X/dist-packages and ~/.local the user site
~/.local/lib/python3.X/site-packages. For any other prefix it is the
prefix's lib/python3.X/site-packages, which the interpreter reads only
through PYTHONPATH ("not imported").
"""
import os
import site
import sys
import sysconfig


def site_folders():
    folders = list(site.getsitepackages()) if hasattr(site, "getsitepackages") else []
    if site.ENABLE_USER_SITE is not False:
        folders.append(site.getusersitepackages())
    return folders


def main():
    prefix = os.path.realpath(sys.argv[1])
    for folder in site_folders():
        relative = os.path.relpath(os.path.realpath(folder), prefix)
        if relative.split(os.sep)[0] in ("lib", "lib64"):
            print(folder)
            print("imported")
            return
    print(sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix}))
    print("not imported")


if __name__ == "__main__":
    main()
