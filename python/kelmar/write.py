"""Dataset files written by the toolkit's own packing and record writer."""

import os

import numpy as np
import xarray as xr

from kelmar import _kelmar

_KIND, _STEP, _NAME, _LEVEL, _DIM1, _DIM2, _AUX, _DENSITY = range(8)
_VALUES_AT_ONCE = 1 << 22  # 32 MB of values in memory at a time


def _word(text, what):
    if not (isinstance(text, str) and 0 < len(text) <= 4 and text.isascii()):
        raise ValueError(f"{what} {text!r}: a record takes a name of 1 to 4 ASCII characters")
    return _kelmar.label_word(text.ljust(4))


class _Records:
    """The records of one variable: labels and the values of each, step by step."""

    def __init__(self, var, density):
        dims = var.dims
        if var.ndim < 2 or not set(dims[:-2]) <= {"step", "level"}:
            raise ValueError(f"{var.name}: not a field of (step, [level,] y, x): {dims}")
        attrs = var.attrs
        self.density = int(attrs.get("density", 1) if density is None else density)
        if not 0 <= abs(self.density) <= 4:
            raise ValueError(f"density {self.density}: records are written at 0 to 4")
        self.kind = _word(attrs.get("kind", "GRID"), "kind")
        if var.name is None:
            raise ValueError("a variable without a name: each record takes one")
        self.name = _word(str(var.name), "name")
        self.aux = int(attrs.get("aux", 0))
        has_step, has_level = "step" in dims, "level" in dims
        order = [d for d in ("step", "level") if d in dims] + list(dims[-2:])
        # Values are taken a few steps at a time: a variable still in its
        # file is read as it is written.
        self.var = var.transpose(*order) if list(dims) != order else var
        self.has_step, self.has_level = has_step, has_level
        self.steps = _coordinate(var, "step", [int(attrs.get("step", 0))], has_step)
        self.levels = _coordinate(var, "level", [int(attrs.get("level", 1))], has_level)
        record = var.shape[-1] * var.shape[-2] * len(self.levels)
        self.steps_at_once = max(1, _VALUES_AT_ONCE // max(record, 1))

    def _values(self, steps):
        """(steps, levels, y, x) of the slice `steps`, in memory."""
        values = self.var[steps].values if self.has_step else self.var.values[np.newaxis]
        if not self.has_level:
            values = values[:, np.newaxis]
        return np.ascontiguousarray(values, dtype=np.float64)

    def labels(self, steps):
        """Labels and values of the steps of the slice `steps`, the levels of
        each in order."""
        values = self._values(steps)
        nsteps, nlev, dim2, dim1 = values.shape
        labels = np.empty((nsteps, nlev, 8), dtype=np.int64)
        labels[:] = [self.kind, 0, self.name, 0, dim1, dim2, self.aux, self.density]
        labels[:, :, _STEP] = self.steps[steps, np.newaxis]
        labels[:, :, _LEVEL] = self.levels
        fields = values.reshape(nsteps * nlev, dim1 * dim2)
        labels = labels.reshape(nsteps * nlev, 8)
        # Only a field whose first value is NaN may be NaN throughout.
        maybe = np.nonzero(np.isnan(fields[:, 0]))[0]
        absent = maybe[np.all(np.isnan(fields[maybe]), axis=1)]
        if absent.size:
            keep = np.setdiff1d(np.arange(len(labels)), absent)
            return labels[keep], fields[keep]
        return labels, fields


def _coordinate(var, dim, default, present):
    if present:
        return np.asarray(var[dim].values, dtype=np.int64)
    if dim in var.coords:
        return np.asarray(var[dim].values, dtype=np.int64).reshape(-1)
    return np.asarray(default, dtype=np.int64)


def write(data, path, density=None):
    """Writes a Dataset or DataArray as a dataset file at `path`.

    Every variable is a field of (step, [level,] y, x): one record of kind
    GRID (or the variable's `kind` attribute) per step and level, named by
    the variable (1 to 4 characters), dim1 the x size and dim2 the y size,
    with the coordinates' step and level codes (without a dimension: the
    `step` and `level` attributes or scalar coordinates, else 0 and 1) and
    the `aux` attribute (0). `density` (0 to 4) applies to every record;
    left out, each variable's `density` attribute, else 1. Records go step
    by step, within a step variable by variable, each one's levels in
    order; a field that is NaN throughout (a record the file it was read
    from did not hold) is not written. The file holds exactly these entries,
    byte for byte what the toolkit's programs write for them.
    """
    variables = list(data.data_vars.values()) if isinstance(data, xr.Dataset) else [data]
    records = [_Records(var, density) for var in variables]
    nsteps = {len(r.steps) for r in records}
    if len(nsteps) > 1:
        raise ValueError("the variables have different numbers of steps")
    writer = _kelmar.DatasetWriter(os.fspath(path))
    try:
        if len(records) == 1:
            r = records[0]
            for s in range(0, len(r.steps), r.steps_at_once):
                writer.write(*r.labels(slice(s, s + r.steps_at_once)))
        for s in range(nsteps.pop() if len(records) > 1 else 0):
            for r in records:
                writer.write(*r.labels(slice(s, s + 1)))
    finally:
        writer.close()
