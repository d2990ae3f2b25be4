"""xr.open_dataset(engine="kelmar"): values as the toolkit's reader restores
them, coordinates and labels, laziness, Dask, detection and damaged files."""

import os
import unittest

import numpy as np
import xarray as xr

import kelmar
from kelmar.backend import KelmarBackendEntrypoint
from support import InTemporaryDirectory, entries_by_reader, entry_bytes, read_bytes, write_bytes


def name_of(label):
    return int(label[2]).to_bytes(8, "little", signed=True)[:4].decode().rstrip()


class Values(InTemporaryDirectory):
    def assertAsReader(self, path, ds):
        """Every GRID entry of the file, bit for bit, at its step and level."""
        entries = entries_by_reader(path)
        self.assertGreater(len(entries), 0)
        for label, values in entries:
            var = ds[name_of(label)]
            where = {"step": int(label[1])}
            if "level" in var.dims:
                where["level"] = int(label[3])
            else:
                self.assertEqual(var.attrs["level"], int(label[3]))
            field = var.sel(where).values
            self.assertEqual(field.shape, (label[5], label[4]))
            self.assertSameBits(field, values.reshape(field.shape), f"{path} {where}")
            self.assertEqual(var.attrs["density"], int(label[7]))
            self.assertEqual(var.attrs["kind"], "GRID")

    def test_every_density_as_the_reader_restores_it(self):
        for density in range(5):
            with self.subTest(density=density):
                files = self.dsgen("--grid", "32x16", "--steps", "3", "--density", str(density),
                                   sub=f"d{density}")
                for path in files:
                    with xr.open_dataset(path, engine="kelmar") as ds:
                        self.assertAsReader(path, ds)

    def test_coordinates_of_steps_and_levels(self):
        temp, _, phis = self.dsgen("--grid", "16x8", "--levels", "200,600,995")
        with xr.open_dataset(temp, engine="kelmar") as ds:
            self.assertEqual(ds.TEMP.dims, ("step", "level", "y", "x"))
            self.assertEqual(ds.TEMP.shape, (4, 3, 8, 16))
            np.testing.assert_array_equal(ds.step, [6, 12, 18, 24])
            np.testing.assert_array_equal(ds.level, [200, 600, 995])
            np.testing.assert_array_equal(ds.sigma, [0.2, 0.6, 0.995])
            self.assertEqual(ds.step.dtype, np.int64)
        with xr.open_dataset(phis, engine="kelmar") as ds:
            self.assertEqual(ds.PHIS.dims, ("step", "y", "x"))
            self.assertNotIn("level", ds.coords)
            self.assertEqual(ds.PHIS.attrs["level"], 1)

    def test_several_names_and_other_kinds_in_one_file(self):
        temp, lnsp, phis = self.dsgen("--grid", "16x8", "--steps", "2", "--density", "1")
        note = entry_bytes("LABL", 0, "NOTE", 0, 10, 1, 0, 1, b"a note on the run".ljust(80))
        mixed = self.path("mixed.d")
        with open(mixed, "wb") as out:
            out.write(note)
            for f in (temp, lnsp, phis):
                out.write(read_bytes(f))
        with xr.open_dataset(mixed, engine="kelmar") as ds:
            self.assertEqual(sorted(ds.data_vars), ["LNSP", "PHIS", "TEMP"])
            np.testing.assert_array_equal(ds.step, [6, 12, 0])
            self.assertAsReader(mixed, ds)
            # A step a name has no record of holds NaN.
            self.assertTrue(np.isnan(ds.PHIS.sel(step=6)).all())
            self.assertTrue(np.isnan(ds.TEMP.sel(step=0)).all())

    def test_level_codes_below_zero_and_the_level_rule(self):
        # -1005 is 5 x 10^-3; 4294967295 is a 32-bit host's -1.
        payload = np.arange(8, dtype=">f8").tobytes()
        data = b"".join(entry_bytes("GRID", 1, "T", level, 4, 2, 0, 1, payload)
                        for level in (-1005, 4294967295, 500))
        path = self.path("levels.d")
        write_bytes(path, data)
        with xr.open_dataset(path, engine="kelmar") as ds:
            np.testing.assert_array_equal(ds.level, [-1005, -1, 500])
            self.assertEqual(float(ds.sigma[0]), 0.005 / 1000)
            self.assertEqual(float(ds.sigma[2]), 0.5)
            np.testing.assert_array_equal(ds["T"].isel(step=0, level=2).values.ravel(), range(8))

    def test_a_name_twice_at_one_step_and_level_or_on_two_grids_is_refused(self):
        payload = np.zeros(8, dtype=">f8").tobytes()
        one = entry_bytes("GRID", 1, "T", 5, 4, 2, 0, 1, payload)
        path = self.path("twice.d")
        write_bytes(path, one + one)
        with self.assertRaises(kelmar.DatasetError) as caught:
            xr.open_dataset(path, engine="kelmar")
        self.assertEqual((caught.exception.entry, caught.exception.offset, caught.exception.reason),
                         (2, 144, "a second T of step 1 at level 5 (the first is entry 1 at byte 0)"))
        other = entry_bytes("GRID", 2, "T", 5, 2, 4, 0, 1, payload)
        write_bytes(path, one + other)
        with self.assertRaisesRegex(kelmar.DatasetError,
                                    r"entry 2 at byte 144: T of 2 x 4 values, after 4 x 2$"):
            xr.open_dataset(path, engine="kelmar")


class Laziness(InTemporaryDirectory):
    def test_opening_reads_labels_and_indexing_one_record(self):
        temp, _, _ = self.dsgen("--grid", "64x32", "--steps", "20", "--density", "1")
        size = os.path.getsize(temp)
        record = 64 * 32 * 8
        with xr.open_dataset(temp, engine="kelmar") as ds:
            store = ds.encoding["kelmar_store"]
            entries = 20 * 5
            opened = store.bytes_read
            self.assertLessEqual(opened, entries * 128, "more than the labels were read")
            one = ds.TEMP.isel(step=13, level=2).values
            taken = store.bytes_read - opened
            self.assertGreaterEqual(taken, record)
            self.assertLess(taken, record + entries * 128, "more than one record was read")
            label, values = entries_by_reader(temp)[13 * 5 + 2]
            self.assertSameBits(one.ravel(), values)
            self.assertLess(store.bytes_read, size / 10)

    def test_chunks_with_dask(self):
        try:
            import dask.array
        except ImportError:
            self.skipTest("dask is not installed (apt-get install python3-dask)")
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "3")
        with xr.open_dataset(temp, engine="kelmar") as eager, \
                xr.open_dataset(temp, engine="kelmar", chunks={"step": 1}) as lazy:
            self.assertIsInstance(lazy.TEMP.data, dask.array.Array)
            self.assertEqual(lazy.TEMP.chunks, ((1, 1, 1), (1,) * 5, (8,), (16,)))
            self.assertSameBits(lazy.TEMP.mean("level").compute(), eager.TEMP.mean("level"))
            self.assertSameBits(lazy.TEMP.values, eager.TEMP.values)


class ManyFilesAtOnce(InTemporaryDirectory):
    def test_more_files_open_than_the_toolkit_has_units(self):
        # The toolkit has 100 units; the package takes them back from the
        # files used longest ago, which connect again when next read.
        temp, _, _ = self.dsgen("--grid", "8x4", "--steps", "2", "--density", "1")
        good = read_bytes(temp)
        paths = []
        for k in range(120):
            paths.append(self.path(f"t{k}.d"))
            write_bytes(paths[-1], good)
        opened = [xr.open_dataset(p, engine="kelmar") for p in paths]
        try:
            expected = opened[0].TEMP.values
            for ds in opened + opened[:5]:
                self.assertSameBits(ds.TEMP.values, expected)
        finally:
            for ds in opened:
                ds.close()

    def test_one_file_opened_twice(self):
        temp, _, _ = self.dsgen("--grid", "8x4", "--steps", "2")
        with xr.open_dataset(temp, engine="kelmar") as a, \
                xr.open_dataset(temp, engine="kelmar") as b:
            for _ in range(2):
                self.assertSameBits(a.TEMP.isel(step=1).values, b.TEMP.isel(step=1).values)
                self.assertSameBits(b.TEMP.isel(step=0).values, a.TEMP.isel(step=0).values)


class Detection(InTemporaryDirectory):
    def test_files_recognised_by_their_first_bytes(self):
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "1")
        grid = read_bytes(temp)
        cases = [
            ("a dataset file", grid, True),
            ("its first label record alone", grid[:72], True),
            ("an empty file", b"", False),
            ("a text file", b"PMSL         0.0065    0\n" * 4, False),
            ("a netCDF file", b"CDF\x01" + bytes(100), False),
            ("a label record count of 64 and zeros", b"\x00\x00\x00\x40" + bytes(68), False),
            ("cut inside the label", grid[:40], False),
        ]
        engine = KelmarBackendEntrypoint()
        for what, content, expected in cases:
            with self.subTest(what):
                path = self.path("candidate")
                write_bytes(path, content)
                self.assertEqual(engine.guess_can_open(path), expected)
        self.assertFalse(engine.guess_can_open(self.path("no-such-file")))
        self.assertFalse(engine.guess_can_open(self.dir))

    def test_xarray_finds_the_engine(self):
        self.assertIn("kelmar", xr.backends.list_engines())
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "1")
        with xr.open_dataset(temp) as ds:
            self.assertIn("TEMP", ds)


def entry_offsets(data):
    """The byte offset of every entry, and the file's length."""
    offsets, at = [], 0
    while at < len(data):
        offsets.append(at)
        for _ in range(2):
            at += 8 + int.from_bytes(data[at:at + 4], "big")
    return offsets


class DamagedFiles(InTemporaryDirectory):
    def test_the_error_names_entry_offset_and_reason(self):
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "2", "--density", "2")
        good = read_bytes(temp)
        at = entry_offsets(good)

        def changed(offset, new):
            return good[:offset] + new + good[offset + len(new):]

        cases = [
            ("cut in a data record", good[:at[2] + 100], 3,
             f"the data record is cut short: the file ends at byte {at[2] + 100}"),
            ("cut in a label record", good[:at[3] + 30], 4,
             f"the file ends at byte {at[3] + 30}, inside the label record"),
            ("no data record", good[:at[1] + 72], 2,
             "the file ends after the label record: no data record"),
            ("counts that differ", changed(at[2] - 4, b"\x00\x00\x00\x01"), 2,
             "the data record is damaged: its byte counts do not frame it"),
            ("a density beyond 32", changed(at[4] + 4 + 56, (40).to_bytes(8, "big")), 5,
             "packing density 40 is beyond 32"),
            ("a label asking for more", changed(at[2] + 4 + 32, (32).to_bytes(8, "big")), 3,
             "the data record holds 528 bytes, the label asks for 1040"),
            ("a text file", b"PMSL         0.0065    0\n" * 8, 1,
             "not a dataset file: it does not begin with a label record"),
        ]
        for what, content, entry, reason in cases:
            with self.subTest(what):
                path = self.path("damaged.d")
                write_bytes(path, content)
                offset = at[entry - 1]
                with self.assertRaises(kelmar.DatasetError) as caught:
                    xr.open_dataset(path, engine="kelmar")
                e = caught.exception
                self.assertEqual((e.entry, e.offset, e.reason), (entry, offset, reason))
                self.assertEqual(str(e), f"{path}: entry {entry} at byte {offset}: {reason}")

    def test_a_file_that_cannot_be_opened(self):
        with self.assertRaises(FileNotFoundError) as caught:
            xr.open_dataset(self.path("missing.d"), engine="kelmar")
        self.assertEqual(caught.exception.filename, self.path("missing.d"))
        with self.assertRaises(IsADirectoryError):
            xr.open_dataset(self.dir, engine="kelmar")

    def test_a_file_changed_after_opening(self):
        temp, _, _ = self.dsgen("--grid", "16x8", "--steps", "2", "--density", "1")
        with xr.open_dataset(temp, engine="kelmar") as ds:
            good = read_bytes(temp)
            write_bytes(temp, good[:entry_offsets(good)[3]])
            with self.assertRaisesRegex(RuntimeError, "changed since it was opened"):
                ds.TEMP.isel(step=1).values


if __name__ == "__main__":
    unittest.main()
