"""The program's reduction of surface pressure to mean sea level, on arrays."""

import numpy as np
import xarray as xr
from xarray.core import indexing

from kelmar import _kelmar


def _level_index(nlev, level_up):
    if level_up < 0:
        raise ValueError(f"level_up {level_up} is negative")
    if level_up >= nlev:
        raise ValueError(f"level_up {level_up} is not smaller than the {nlev} levels")
    return nlev - 1 - level_up


def _temperature(temp, level_up, levels):
    """The temperatures at the chosen level (steps, y, x) and its level code."""
    if isinstance(temp, xr.DataArray):
        if "level" in temp.dims:
            k = _level_index(temp.sizes["level"], level_up)
            chosen = temp.isel(level=k)
            return chosen, int(chosen["level"]) if "level" in chosen.coords else int(levels[k])
        _level_index(1, level_up)
        code = levels[0] if levels is not None else (
            temp["level"].item() if "level" in temp.coords else temp.attrs.get("level"))
        if code is None:
            raise ValueError("the temperature has no level: give levels=[CODE]")
        return temp, int(code)
    temp = np.asarray(temp)
    if levels is None:
        raise ValueError("a temperature array needs levels=, the level code of each level")
    if temp.ndim == 4:
        if len(levels) != temp.shape[1]:
            raise ValueError(f"{len(levels)} level codes for {temp.shape[1]} levels")
        k = _level_index(temp.shape[1], level_up)
        return temp[:, k], int(levels[k])
    _level_index(1, level_up)
    return temp, int(levels[0])


def _lazy(field):
    """The lazily indexed array under a variable of open_dataset that is
    still read from its file each time (xarray's cache and copy-on-write
    wrappers passed through while they hold nothing), or None."""
    data = getattr(getattr(field, "variable", None), "_data", None)
    while isinstance(data, (indexing.MemoryCachedArray, indexing.CopyOnWriteArray)):
        data = data.array
    return data if isinstance(data, indexing.LazilyIndexedArray) else None


def _records_of(field, steps):
    """(store, entries) when `field`, of (step, y, x), is read from a file
    whole, record by record: the entry of each step's record. None when
    it is held in memory or its records are not all there."""
    from kelmar.backend import RecordArray
    data = _lazy(field)
    if data is None or not isinstance(data.array, RecordArray):
        return None
    records = data.array
    key = data.key.tuple
    grid = key[records.cells.ndim:]
    if any(not isinstance(k, slice) or range(n)[k] != range(n)
           for k, n in zip(grid, records.grid)):
        return None
    if sum(isinstance(k, np.ndarray) for k in key[:records.cells.ndim]) > 1:
        return None
    entries = np.asarray(records.cells[key[:records.cells.ndim]], dtype=np.int64)
    if entries.ndim != 1 or len(entries) != steps or np.any(entries < 0):
        return None
    return records.store, entries


def _steps_of(temp):
    if isinstance(temp, xr.DataArray) and "step" in temp.coords:
        return np.asarray(temp["step"].values, dtype=np.int64).reshape(-1)
    return None


def _matching_lnsp(lnsp, steps):
    """The log surface pressures of the temperature's steps, in their order."""
    if isinstance(lnsp, xr.DataArray) and steps is not None and "step" in lnsp.dims:
        if np.array_equal(lnsp["step"].values, steps):
            return lnsp
        missing = np.setdiff1d(steps, lnsp["step"].values)
        if missing.size:
            raise ValueError(f"no log surface pressure for step {int(missing[0])}")
        return lnsp.sel(step=steps)
    return lnsp


def _first_field(phis):
    """The geopotential of the first step, where it has steps."""
    if isinstance(phis, xr.DataArray):
        if "step" in phis.dims:
            phis = phis.isel(step=0)
        return phis.values
    phis = np.asarray(phis)
    return phis[0] if phis.ndim == 3 else phis


def _as_fields(values, steps):
    values = np.ascontiguousarray(values, dtype=np.float64)
    return values.reshape(steps, -1)


def reduce(temp, lnsp, phis, lapse_rate=0.0065, level_up=0, *, levels=None):
    """Mean-sea-level pressure ("PMSL") from temperature, log surface pressure
    and surface geopotential, by the program's own routine, bit for bit.

    temp: (step, level, y, x) or (step, y, x); the level used is `level_up`
    levels above the last of the level dimension, as the program chooses it
    (its sigma is the level code's value / 1000). DataArrays from
    open_dataset carry their level codes; plain arrays need `levels=`, the
    code of each level. lnsp: (step, y, x), the steps of temp taken by
    their step coordinate where both have one, else in order. phis: (y, x),
    or its first step. Returns a DataArray (step, y, x) with the step
    coordinate and the log surface pressure's labels (kind, density, aux),
    level 1, as the program writes its results.
    """
    chosen, code = _temperature(temp, level_up, levels)
    steps = _steps_of(chosen)
    lnsp = _matching_lnsp(lnsp, steps)
    siglow = float(_kelmar.sigma(np.array([code], dtype=np.int64))[0])
    geopotential = np.ascontiguousarray(_first_field(phis), dtype=np.float64).reshape(-1)
    if steps is not None and chosen.ndim == 3 and np.ndim(lnsp) == 3:
        t_records = _records_of(chosen, len(steps))
        l_records = _records_of(lnsp, len(steps))
        if t_records and l_records and chosen.shape[1] * chosen.shape[2] == geopotential.size \
                and lnsp.shape[1] * lnsp.shape[2] == geopotential.size:
            pmsl, bad = _kelmar.reduce_records(t_records[0].file, t_records[1],
                                               l_records[0].file, l_records[1], geopotential,
                                               float(lapse_rate), siglow)
            _check(bad, pmsl, steps)
            return _result(pmsl.reshape((len(steps),) + lnsp.shape[1:]), steps, lnsp)
    # Values read from the file now, past xarray's cache, are held by
    # nothing else: they are the output already. Anything else is copied,
    # so that the caller's arrays are never changed.
    lazy = _lazy(chosen)
    t = np.asarray(lazy if lazy is not None else
                   chosen.values if isinstance(chosen, xr.DataArray) else chosen)
    nsteps = t.shape[0] if t.ndim == 3 else 1
    fresh = lazy is not None and t.dtype == np.float64 and t.flags.c_contiguous
    pmsl = t if fresh else np.array(t, dtype=np.float64, order="C", copy=True)
    rlnsp = _as_fields(lnsp.values if isinstance(lnsp, xr.DataArray) else lnsp, nsteps)
    fields = pmsl.reshape(nsteps, -1)
    if rlnsp.shape != fields.shape or geopotential.size != fields.shape[1]:
        raise ValueError(f"fields of different sizes: temperature {t.shape}, log surface "
                         f"pressure {np.shape(rlnsp)}, geopotential {geopotential.size} values")
    bad = _kelmar.reduce(fields, rlnsp, geopotential, float(lapse_rate), siglow)
    _check(bad, fields, steps)
    grid = np.shape(lnsp)[-2:] if np.ndim(lnsp) >= 2 else t.shape[-2:]
    return _result(pmsl.reshape((nsteps,) + tuple(grid)), steps, lnsp)


def _check(bad, fields, steps):
    if bad >= 0:
        step, point = divmod(bad, fields.shape[1])
        which = steps[step] if steps is not None else step
        raise FloatingPointError(f"step {which}, point {point + 1}: the sea-level pressure "
                                 f"is not a finite number ({fields[step, point]!r})")


def _result(pmsl, steps, lnsp):
    attrs = {"kind": "GRID", "density": 1, "aux": 0}
    if isinstance(lnsp, xr.DataArray):
        attrs.update({k: lnsp.attrs[k] for k in ("kind", "density", "aux") if k in lnsp.attrs})
    attrs["level"] = 1
    if steps is None:
        steps = np.arange(pmsl.shape[0], dtype=np.int64)
    return xr.DataArray(pmsl, dims=("step", "y", "x"), coords={"step": steps},
                        name="PMSL", attrs=attrs)
