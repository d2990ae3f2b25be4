"""kelmar.reduce: the program's PMSL records, bit for bit."""

import unittest

import numpy as np
import xarray as xr

import kelmar
from support import InTemporaryDirectory, entries_by_reader, read_bytes


class AsTheProgram(InTemporaryDirectory):
    def open_three(self, files):
        t, l, p = (xr.open_dataset(f, engine="kelmar") for f in files)
        for ds in (t, l, p):
            self.addCleanup(ds.close)
        return t, l, p

    def test_the_program_s_result_file(self):
        # density of the inputs, GAM as on the card, NLVLUP
        cases = [(1, "0.0065", 0), (1, "0.0050", 1), (1, "0", 0), (1, "-0.002", 4),
                 (2, "0.0065", 0), (3, "0.0065", 2), (4, "0.0065", 3)]
        for density, gam, nlvlup in cases:
            with self.subTest(density=density, gam=gam, nlvlup=nlvlup):
                sub = f"d{density}-{gam}-{nlvlup}"
                files = self.dsgen("--grid", "64x32", "--steps", "3",
                                   "--density", str(density), sub=sub)
                expected = self.kelmar(*files, gam=gam, nlvlup=nlvlup, result=sub + ".d")
                t, l, p = self.open_three(files)
                pmsl = kelmar.reduce(t.TEMP, l.LNSP, p.PHIS, lapse_rate=float(gam),
                                     level_up=nlvlup)
                self.assertEqual(pmsl.name, "PMSL")
                self.assertEqual(pmsl.dims, ("step", "y", "x"))
                np.testing.assert_array_equal(pmsl.step, [6, 12, 18])
                self.assertEqual(pmsl.attrs["density"], density)
                written = self.path(sub + ".py.d")
                kelmar.write(pmsl, written)
                self.assertEqual(read_bytes(written), read_bytes(expected))
                if density == 1:  # the records hold the values themselves
                    records = entries_by_reader(expected)
                    self.assertEqual(len(records), 3)
                    for s, (label, values) in enumerate(records):
                        self.assertSameBits(pmsl[s].values.ravel(), values)

    def test_only_the_records_used_are_read(self):
        t, l, p = self.open_three(self.dsgen("--grid", "64x32", "--steps", "6",
                                             "--density", "1"))
        stores = [ds.encoding["kelmar_store"] for ds in (t, l)]
        before = [s.bytes_read for s in stores]
        pmsl = kelmar.reduce(t.TEMP, l.LNSP, p.PHIS, level_up=2)
        record = 8 + 64 + 8 + 8 * 64 * 32
        for store, opened in zip(stores, before):
            self.assertLessEqual(store.bytes_read - opened, 6 * (record + 80))
        # The same, bit for bit, from the fields in memory.
        in_memory = kelmar.reduce(t.TEMP.load(), l.LNSP.load(), p.PHIS.load(), level_up=2)
        self.assertSameBits(pmsl, in_memory)

    def test_arrays_give_what_data_arrays_give(self):
        t, l, p = self.open_three(self.dsgen("--grid", "32x16", "--density", "1"))
        from_files = kelmar.reduce(t.TEMP, l.LNSP, p.PHIS, level_up=1)
        temp, lnsp, phis = t.TEMP.values, l.LNSP.values, p.PHIS.values
        kept = [a.copy() for a in (temp, lnsp, phis)]
        from_arrays = kelmar.reduce(temp, lnsp, phis[0], level_up=1, levels=t.level.values)
        self.assertSameBits(from_arrays, from_files)
        for before, after in zip(kept, (temp, lnsp, phis)):
            self.assertSameBits(before, after, "an input was changed")
        # A level already chosen, in memory: taken as it is and left unchanged.
        chosen = t.TEMP.isel(level=3).load()
        kept = chosen.values.copy()
        self.assertSameBits(kelmar.reduce(chosen, l.LNSP, p.PHIS), from_files)
        self.assertSameBits(chosen.values, kept, "the temperature was changed")

    def test_fields_beyond_the_program_s_capacity(self):
        # 160 x 120 = 19200 points, more than the program's 18528 by default:
        # the package's arrays take the file's size, whatever the build.
        ny, nx = 120, 160
        y = np.linspace(-1.0, 1.0, ny)[:, np.newaxis]
        x = np.linspace(0.0, 6.28, nx)[np.newaxis, :]
        temp = np.stack([np.stack([250.0 + 40.0 * s + 10 * np.cos(y + x) + k for s in (0.2, 0.995)])
                         for k in range(2)])
        lnsp = np.stack([11.5 + 0.01 * np.sin(x + y + k) for k in range(2)])
        phis = 9.80616 * 1000.0 * np.maximum(np.sin(3 * x) * np.cos(y), 0.0)
        fields = xr.Dataset({
            "TEMP": (("step", "level", "y", "x"), temp),
            "LNSP": (("step", "y", "x"), lnsp)}, coords={"step": [6, 12], "level": [200, 995]})
        path = self.path("large.d")
        kelmar.write(fields, path)
        by_arrays = kelmar.reduce(temp, lnsp, phis, levels=[200, 995])
        with xr.open_dataset(path, engine="kelmar") as ds:
            self.assertEqual(ds.TEMP.shape, (2, 2, ny, nx))
            from_file = kelmar.reduce(ds.TEMP, ds.LNSP, phis)
        self.assertSameBits(from_file, by_arrays)
        self.assertTrue(((by_arrays > 9.0e4) & (by_arrays < 1.3e5)).all().item())

    def test_the_caller_s_fields_are_never_changed(self):
        # A level chosen by the caller and still read from its file, with
        # the other fields in memory, then again once it is cached.
        t, l, p = self.open_three(self.dsgen("--grid", "16x8", "--steps", "2"))
        expected = kelmar.reduce(t.TEMP, l.LNSP, p.PHIS, level_up=1)
        chosen = t.TEMP.isel(level=3)
        lnsp = l.LNSP.load()
        temperatures = t.TEMP.isel(level=3).load().values.copy()
        for _ in range(2):
            self.assertSameBits(kelmar.reduce(chosen, lnsp, p.PHIS), expected)
            self.assertSameBits(chosen.values, temperatures, "the temperature was changed")
            self.assertSameBits(lnsp.values, l.LNSP.values)

    def test_the_level_used_must_exist(self):
        t, l, p = self.open_three(self.dsgen("--grid", "16x8", "--steps", "1"))
        for level_up, message in [(5, "level_up 5 is not smaller than the 5 levels"),
                                  (-1, "level_up -1 is negative")]:
            with self.subTest(level_up=level_up):
                with self.assertRaisesRegex(ValueError, message):
                    kelmar.reduce(t.TEMP, l.LNSP, p.PHIS, level_up=level_up)
        with self.assertRaisesRegex(ValueError, "levels="):
            kelmar.reduce(t.TEMP.values, l.LNSP.values, p.PHIS.values)

    def test_fields_of_other_sizes_and_missing_steps(self):
        t, l, p = self.open_three(self.dsgen("--grid", "16x8", "--steps", "2"))
        with self.assertRaisesRegex(ValueError, "different sizes"):
            kelmar.reduce(t.TEMP, l.LNSP, p.PHIS.isel(x=slice(0, 8)))
        with self.assertRaisesRegex(ValueError, "no log surface pressure for step 12"):
            kelmar.reduce(t.TEMP, l.LNSP.sel(step=[6]), p.PHIS)

    def test_a_pressure_that_is_not_finite(self):
        t, l, p = self.open_three(self.dsgen("--grid", "16x8", "--steps", "2"))
        lnsp = l.LNSP.load().copy()
        lnsp[1, 2, 5] = 1000.0  # exp overflows at point 2 * 16 + 6 of step 12
        with self.assertRaisesRegex(FloatingPointError,
                                    r"step 12, point 38: the sea-level pressure is not a finite"):
            kelmar.reduce(t.TEMP, lnsp, p.PHIS)


if __name__ == "__main__":
    unittest.main()
