"""Builds orvex._orvex with the project's CMake build (ORVEX_PYTHON=ON) and
installs it with the package's Python files: the module is built one way, by
CMake, whether through `make python` or `pip install ./python`.

ORVEX_PYTHON_BUILD names the CMake build folder (`make python-install` passes
the one `make python` built; default: build-python beside this folder)."""

import os
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.environ.get("ORVEX_PYTHON_BUILD", os.path.join(SOURCE, "build-python")))
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            subprocess.check_call(
                [
                    "cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DORVEX_PYTHON=ON",
                    f"-DPython_EXECUTABLE={sys.executable}",
                ]
            )
        jobs = os.environ.get("JOBS", "8")
        subprocess.check_call(["cmake", "--build", build, "-j", jobs, "--target", "_orvex"])
        built = os.path.join(build, "python", "orvex", "_orvex" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not os.path.exists(built):
            sys.exit(f"orvex: {built} was not built (is {build} configured with another Python?)")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("orvex._orvex", sources=[])], cmdclass={"build_ext": CMakeBuild})
