"""The xarray engine "kelmar": dataset files opened lazily, record by record."""

import os

import numpy as np
import xarray as xr
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

from kelmar import _kelmar
from kelmar.errors import DatasetError
from kelmar.layout import AUX, DENSITY, DIM1, DIM2, KIND, LEVEL, Layout, word_text


# The first label record: a count of 64, a kind of 4 characters and 4
# blanks, and the count again after the eight words.
_LABEL_COUNT = b"\x00\x00\x00\x40"


def looks_like_dataset(head):
    """True when `head`, a file's first 72 bytes, is a label record."""
    return (len(head) >= 72 and head[:4] == _LABEL_COUNT and head[68:72] == _LABEL_COUNT
            and head[8:12] == b"    " and head[24:28] == b"    ")


class _Store:
    """One open file and its listing. Its reads may come from several
    threads (Dask's): the module makes them one at a time."""

    def __init__(self, path):
        if os.path.isdir(path):
            raise IsADirectoryError(f"{path}: a directory, not a dataset file")
        self.file = _kelmar.DatasetFile(path)
        fault = self.file.fault()
        if fault is not None:
            self.file.close()
            raise DatasetError(path, *fault)
        self.path = path
        self.labels, self.offsets = self.file.listing()

    @property
    def bytes_read(self):
        return self.file.bytes_read

    def read(self, entries, values):
        out = np.empty((len(entries), values))
        self.file.read(np.asarray(entries, dtype=np.int64), out)
        return out

    def close(self):
        self.file.close()


class RecordArray(BackendArray):
    """The values of one name: (step[, level], y, x), each record read when indexed."""

    def __init__(self, store, cells, grid):
        self.store = store
        self.cells = cells  # int64 (steps[, levels]): the entry of each record, -1 if none
        self.grid = grid  # (dim2, dim1)
        self.shape = cells.shape + grid
        self.dtype = np.dtype(np.float64)

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(
            key, self.shape, indexing.IndexingSupport.BASIC, self._read)

    def _read(self, key):
        record_key = key[:self.cells.ndim]
        cells = self.cells[record_key]
        shape = np.shape(cells)
        entries = np.ravel(cells)
        values = self.grid[0] * self.grid[1]
        rows = self.store.read(entries, values)
        fields = rows.reshape(shape + self.grid)
        grid_key = (Ellipsis,) + tuple(key[self.cells.ndim:])
        return fields[grid_key]


def _grid_dims(grid, grids):
    """(y, x) for the first grid of a file, (y_DIM2, x_DIM1) for others."""
    if not grids or grids.get(grid) == ("y", "x"):
        grids.setdefault(grid, ("y", "x"))
    else:
        grids.setdefault(grid, (f"y_{grid[0]}", f"x_{grid[1]}"))
    return grids[grid]


def _variable(store, var, grids):
    label = var.label
    attrs = {"kind": word_text(label[KIND]), "density": int(label[DENSITY]),
             "aux": int(label[AUX])}
    if var.cells.ndim == 2:
        dims = ("step", "level")
    else:
        attrs["level"] = int(label[LEVEL])
        dims = ("step",)
    grid = (int(label[DIM2]), int(label[DIM1]))  # dim2 rows of dim1 values
    dims += _grid_dims(grid, grids)
    data = indexing.LazilyIndexedArray(RecordArray(store, var.cells, grid))
    preferred = {d: (1 if d in ("step", "level") else n)
                 for d, n in zip(dims, var.cells.shape + grid)}
    return xr.Variable(dims, data, attrs, encoding={"preferred_chunks": preferred})


def open_dataset(path, drop_variables=None):
    """The file at `path` as an xarray Dataset; values are read when used."""
    path = os.fspath(path)
    store = _Store(path)
    try:
        layout = Layout(store.labels, store.offsets, path)
    except DatasetError:
        store.close()
        raise
    drop = set([drop_variables] if isinstance(drop_variables, str) else drop_variables or ())
    grids = {}
    data_vars = {var.name: _variable(store, var, grids)
                 for var in layout.variables.values() if var.name not in drop}
    coords = {"step": ("step", np.array(layout.steps, dtype=np.int64))}
    if len(layout.levels):
        codes = np.array(layout.levels, dtype=np.int64)
        coords["level"] = ("level", codes)
        coords["sigma"] = ("level", _kelmar.sigma(codes))
    ds = xr.Dataset(data_vars, coords)
    ds.attrs["source"] = path
    ds.set_close(store.close)
    ds.encoding["kelmar_store"] = store
    return ds


class KelmarBackendEntrypoint(BackendEntrypoint):
    """Dataset files of the toolkit: label and data records of 8-byte words."""

    description = "Open the toolkit's dataset files (labelled records) in xarray"
    open_dataset_parameters = ["filename_or_obj", "drop_variables"]

    def open_dataset(self, filename_or_obj, *, drop_variables=None):
        return open_dataset(filename_or_obj, drop_variables=drop_variables)

    def guess_can_open(self, filename_or_obj):
        try:
            with open(filename_or_obj, "rb") as f:
                return looks_like_dataset(f.read(72))
        except (OSError, TypeError, ValueError):
            return False
