"""Builds the extension tarvik._tarvik with the project's CMake (the module alone, from the
core's sources in the repository around this folder)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (ROOT / "codec").is_dir():
            sys.exit("tarvik: build from the repository (pip install ./python); the core's "
                     "sources are not beside %s" % HERE)
        build = Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DTARVIK_PYTHON_ONLY=ON",
                        "-DTARVIK_PYTHON=" + sys.executable], check=True)
        jobs = os.environ.get("JOBS", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "_tarvik", "-j", jobs],
                       check=True)
        built = next((build / "python" / "tarvik").glob("_tarvik*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=(ROOT / "VERSION").read_text().strip(),
      ext_modules=[Extension("tarvik._tarvik", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
