"""The toolkit's dataset files from Python.

    import xarray as xr, kelmar
    ds = xr.open_dataset("temp.d", engine="kelmar")       # lazy: labels only
    pmsl = kelmar.reduce(ds.TEMP, lnsp.LNSP, phis.PHIS)   # the program's reduction
    kelmar.write(pmsl, "pmsl.d", density=2)               # the toolkit's writer

open_dataset gives one variable per record name, with dimensions (step,
level, y, x) for records of kind GRID (level left out where a name has one
level), the coordinates step, level (the level codes) and sigma (the
code's value / 1000), and the labels' kind, density and aux as attributes.
"""

from kelmar.backend import KelmarBackendEntrypoint, open_dataset
from kelmar.errors import DatasetError
from kelmar.reduce import reduce
from kelmar.write import write

__all__ = ["DatasetError", "KelmarBackendEntrypoint", "open_dataset", "reduce", "write"]
