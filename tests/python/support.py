"""What the package's tests share: the built programs, sample files made
with dsgen in a fresh temporary directory, and the C++ reader's values."""

import os
import struct
import subprocess
import tempfile
import unittest

import numpy as np

KELMAR = os.environ["KELMAR_BINARY"]
DSGEN = os.environ["DSGEN_BINARY"]
DATASET_VALUES = os.environ["DATASET_VALUES_BINARY"]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(*args, cwd=None):
    return subprocess.run(args, cwd=cwd, check=True, capture_output=True, text=True)


def entries_by_reader(path):
    """[(label words, values)] of every GRID entry, by the toolkit's reader."""
    out = path + ".values"
    run(DATASET_VALUES, path, out)
    raw = read_bytes(out)
    os.unlink(out)
    entries, at = [], 0
    while at < len(raw):
        label = np.frombuffer(raw, dtype=np.int64, count=8, offset=at)
        at += 64
        n = int(label[4] * label[5])
        entries.append((label, np.frombuffer(raw, dtype=np.float64, count=n, offset=at)))
        at += 8 * n
    return entries


def entry_bytes(kind, step, name, level, dim1, dim2, aux, density, payload):
    """One entry as the file holds it, a label record and a data record."""
    label = struct.pack(">8sq8s5q", kind.ljust(8).encode(), step, name.ljust(8).encode(),
                        level, dim1, dim2, aux, density)
    frame = lambda p: struct.pack(">I", len(p)) + p + struct.pack(">I", len(p))
    return frame(label) + frame(payload)


class InTemporaryDirectory(unittest.TestCase):
    """Each test in a fresh directory of its own."""

    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="kelmar-python-")
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir, name)

    def dsgen(self, *options, sub=None):
        """dsgen's three files (in `sub` when given); their paths."""
        where = self.path(sub) if sub else self.dir
        run(DSGEN, "--dir", where, *options)
        return [os.path.join(where, f) for f in ("temp.d", "lnsp.d", "phis.d")]

    def kelmar(self, temp, lnsp, phis, gam="0.0065", nlvlup=0, result="pmsl.d"):
        """The program's result file for the card of gam and nlvlup."""
        card = self.path("card")
        with open(card, "w") as f:
            f.write(f"PMSL      {gam:>10}{nlvlup:5d}\n")
        run(KELMAR, temp, lnsp, phis, self.path(result), card, cwd=self.dir)
        return self.path(result)

    def assertSameBits(self, a, b, msg=None):
        a, b = np.asarray(a, dtype=np.float64), np.asarray(b, dtype=np.float64)
        self.assertEqual(a.shape, b.shape, msg)
        same = a.view(np.int64) == b.view(np.int64)
        if not same.all():
            first = np.argwhere(~same)[0]
            self.fail(f"{msg or ''}: {int((~same).sum())} values differ, the first at "
                      f"{tuple(first)}: {a[tuple(first)]!r} and {b[tuple(first)]!r}")
