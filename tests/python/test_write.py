"""kelmar.write: the bytes the toolkit's programs write."""

import errno
import os
import sys
import unittest

import numpy as np
import xarray as xr

import kelmar
from support import InTemporaryDirectory, read_bytes
from test_open import entry_offsets


def entries_of(path):
    data = read_bytes(path)
    at = entry_offsets(data) + [len(data)]
    return [data[a:b] for a, b in zip(at, at[1:])]


class ByteForByte(InTemporaryDirectory):
    def test_files_read_and_written_again(self):
        for density in range(5):
            with self.subTest(density=density):
                for path in self.dsgen("--grid", "32x16", "--steps", "2",
                                       "--density", str(density), sub=f"d{density}"):
                    again = path + ".again"
                    with xr.open_dataset(path, engine="kelmar") as ds:
                        kelmar.write(ds, again)
                    self.assertEqual(read_bytes(again), read_bytes(path), path)

    def test_a_file_written_a_few_steps_at_a_time(self):
        writing = sys.modules["kelmar.write"]
        kept = writing._VALUES_AT_ONCE
        writing._VALUES_AT_ONCE = 3 * 5 * 16 * 8  # three steps of 5 levels
        self.addCleanup(setattr, writing, "_VALUES_AT_ONCE", kept)
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "7")
        again = self.path("again.d")
        with xr.open_dataset(temp, engine="kelmar") as ds:
            kelmar.write(ds.TEMP, again)
        self.assertEqual(read_bytes(again), read_bytes(temp))

    def test_every_density_packed_from_the_same_values(self):
        exact = self.dsgen("--grid", "32x16", "--steps", "2", "--density", "1", sub="exact")
        for density in range(5):
            with self.subTest(density=density):
                files = self.dsgen("--grid", "32x16", "--steps", "2", "--density", str(density),
                                   sub=f"d{density}")
                for source, expected in zip(exact, files):
                    out = self.path(f"d{density}.d")
                    with xr.open_dataset(source, engine="kelmar") as ds:
                        kelmar.write(ds, out, density=density)
                    self.assertEqual(read_bytes(out), read_bytes(expected))

    def test_several_names_step_by_step(self):
        temp, lnsp, _ = self.dsgen("--grid", "16x8", "--steps", "3")
        t, l = entries_of(temp), entries_of(lnsp)
        expected = b"".join(b"".join(t[5 * s:5 * s + 5]) + l[s] for s in range(3))
        with xr.open_dataset(temp, engine="kelmar") as a, \
                xr.open_dataset(lnsp, engine="kelmar") as b:
            both = xr.merge([a, b])
            out = self.path("both.d")
            kelmar.write(both, out)
        self.assertEqual(read_bytes(out), expected)

    def test_an_older_longer_file_is_replaced_whole(self):
        temp, lnsp, _ = self.dsgen("--grid", "16x8", "--steps", "2")
        out = self.path("out.d")
        with open(out, "wb") as f:
            f.write(read_bytes(temp))
        with xr.open_dataset(lnsp, engine="kelmar") as ds:
            kelmar.write(ds, out)
        self.assertEqual(read_bytes(out), read_bytes(lnsp))

    def test_a_plain_data_array(self):
        values = np.linspace(0.0, 1.0, 2 * 3 * 4).reshape(2, 3, 4)
        array = xr.DataArray(values, dims=("step", "y", "x"), coords={"step": [1, 2]}, name="Q")
        out = self.path("q.d")
        kelmar.write(array, out)
        with xr.open_dataset(out, engine="kelmar") as ds:
            self.assertSameBits(ds.Q.values, values)
            np.testing.assert_array_equal(ds.step, [1, 2])
            self.assertEqual((ds.Q.attrs["kind"], ds.Q.attrs["density"], ds.Q.attrs["level"],
                              ds.Q.attrs["aux"]), ("GRID", 1, 1, 0))


class Refused(InTemporaryDirectory):
    def test_labels_that_cannot_be_written(self):
        field = xr.DataArray(np.zeros((1, 2, 2)), dims=("step", "y", "x"), coords={"step": [0]})
        cases = [("a long name", field.rename("TOOLONG"), {}, "name 'TOOLONG'"),
                 ("no name", field, {}, "without a name"),
                 ("density 5", field.rename("A"), {"density": 5}, "density 5"),
                 ("other dimensions", field.rename("A").rename(step="time"), {},
                  "not a field of")]
        for what, data, options, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(ValueError, message):
                    kelmar.write(data, self.path("x.d"), **options)

    def test_a_device_that_is_full(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        field = xr.DataArray(np.zeros((1, 2, 2)), dims=("step", "y", "x"), name="A",
                             coords={"step": [0]})
        with self.assertRaises(OSError) as caught:
            kelmar.write(field, "/dev/full")
        self.assertEqual(caught.exception.errno, errno.ENOSPC)
        self.assertEqual(caught.exception.filename, "/dev/full")


if __name__ == "__main__":
    unittest.main()
