"""cmake --install puts the package where Debian's python3 finds it, with
the dist-info that names the engine to xarray."""

import os
import re
import shutil
import subprocess
import sys
import unittest

from support import InTemporaryDirectory, run

BUILD = os.environ["KELMAR_BUILD_DIR"]
PACKAGES = os.path.join("lib", "python3", "dist-packages")
LOCAL_SITE = os.path.join("lib", f"python{sys.version_info.major}.{sys.version_info.minor}",
                          "dist-packages")

# Run by the installed package alone: where it comes from, the engine's
# entry point, and a dataset file opened without naming the engine.
PROBE = """
import sys, importlib.metadata as m, xarray as xr, kelmar
print(kelmar.__file__)
[ep] = [e for e in m.entry_points(group="xarray.backends") if e.name == "kelmar"]
print(ep.value)
print(m.version("kelmar"))
with xr.open_dataset(sys.argv[1]) as ds:
    print(ds.TEMP.dims)
"""


class Installed(InTemporaryDirectory):
    def python(self, *args, path=None):
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        if path:
            env["PYTHONPATH"] = path
        done = subprocess.run([sys.executable, *args], env=env, cwd=self.dir,
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines()

    def test_install_into_a_prefix_and_import_from_there(self):
        prefix = self.path("prefix")
        run("cmake", "--install", BUILD, "--prefix", prefix)
        packages = os.path.join(prefix, PACKAGES)
        dist_info = [d for d in os.listdir(packages) if d.endswith(".dist-info")]
        self.assertEqual(dist_info, [f"kelmar-{self.version()}.dist-info"])
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "1")
        expected = ["kelmar.backend:KelmarBackendEntrypoint", self.version(),
                    "('step', 'level', 'y', 'x')"]
        # On the path, as under the prefix /usr.
        lines = self.python("-c", PROBE, temp, path=packages)
        self.assertEqual(lines[1:], expected)
        self.assertTrue(lines[0].startswith(packages + os.sep), lines[0])
        # Under any other prefix, found through the prefix's own site directory.
        site = os.path.join(prefix, LOCAL_SITE)
        lines = self.python("-c", f"import site; site.addsitedir({site!r})\n" + PROBE, temp)
        self.assertEqual(lines[1:], expected)
        self.assertTrue(lines[0].startswith(packages + os.sep), lines[0])

    def test_the_debian_package_carries_it(self):
        for tool in ("cpack", "dpkg-deb"):
            if shutil.which(tool) is None:
                self.skipTest(f"no {tool}")
        out = self.path("deb")
        run("cpack", "-G", "DEB", "-B", out, "--config",
            os.path.join(BUILD, "CPackConfig.cmake"), cwd=self.dir)
        [deb] = [f for f in os.listdir(out) if f.endswith(".deb")]
        listing = run("dpkg-deb", "-c", os.path.join(out, deb)).stdout
        under = f"./usr/{PACKAGES}/"
        for file in ("kelmar/__init__.py", "kelmar/backend.py",
                     f"kelmar-{self.version()}.dist-info/entry_points.txt"):
            self.assertIn(under + file, listing)
        self.assertRegex(listing, re.escape(under) + r"kelmar/_kelmar\.cpython-.*\.so")
        self.assertNotIn("kelmar.pth", listing, "/usr/lib/python3/dist-packages is on the path")
        fields = run("dpkg-deb", "-f", os.path.join(out, deb), "Recommends").stdout
        self.assertIn("python3-xarray", fields)
        self.assertIn(f"python3 (>= {sys.version_info.major}.{sys.version_info.minor})", fields)

    def version(self):
        with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_PROJECT_VERSION:"):
                    return line.strip().split("=", 1)[1]
        self.fail("no project version in the build's cache")


if __name__ == "__main__":
    unittest.main()
