"""Where each record of a dataset file stands among the variables."""

import numpy as np

from kelmar import _kelmar
from kelmar.errors import DatasetError

KIND, STEP, NAME, LEVEL, DIM1, DIM2, AUX, DENSITY = range(8)
GRID = _kelmar.label_word("GRID")


def word_text(word):
    """A label word's 4 characters, trailing blanks dropped."""
    return int(word).to_bytes(8, "little", signed=True)[:4].decode("latin-1").rstrip()


def first_appearance(values):
    """The distinct values in the order they first appear."""
    distinct, first = np.unique(values, return_index=True)
    return distinct[np.argsort(first, kind="stable")]


def positions(values, ordered):
    """The index in `ordered` (distinct) of every value, each found there."""
    sorter = np.argsort(ordered, kind="stable")
    return sorter[np.searchsorted(ordered, values, sorter=sorter)]


class Variable:
    """The records of one name: cells (step, level) hold the entry of each, -1 if none."""

    def __init__(self, name, label, entries, levels):
        self.name, self.label, self.entries, self.levels = name, label, entries, levels
        self.cells = None


class Layout:
    """The GRID entries of a file by name, step and level, in file order."""

    def __init__(self, labels, offsets, path):
        self.path, self.labels, self.offsets = path, labels, offsets
        grid = np.nonzero(labels[:, KIND] == GRID)[0]
        names = labels[grid, NAME]
        self.variables = {}
        for word in first_appearance(names):
            entries = grid[names == word]
            self._check(entries)
            first = labels[entries[0]]
            levels = first_appearance(labels[entries, LEVEL])
            self.variables[word_text(word)] = Variable(word_text(word), first, entries, levels)
        self.steps = first_appearance(labels[grid, STEP])
        many = [v.entries for v in self.variables.values() if len(v.levels) > 1]
        self.levels = (first_appearance(labels[np.sort(np.concatenate(many)), LEVEL])
                       if many else np.empty(0, dtype=np.int64))
        for var in self.variables.values():
            self._place(var)

    def _refuse(self, entry, reason):
        raise DatasetError(self.path, entry + 1, int(self.offsets[entry]), reason)

    def _check(self, entries):
        """One grid size and one record per step and level for a name."""
        labels = self.labels[entries]
        other = np.nonzero((labels[:, DIM1] != labels[0, DIM1]) |
                           (labels[:, DIM2] != labels[0, DIM2]))[0]
        if other.size:
            e, k = entries[other[0]], other[0]
            self._refuse(e, f"{word_text(labels[k, NAME])} of {labels[k, DIM1]} x "
                            f"{labels[k, DIM2]} values, after {labels[0, DIM1]} x "
                            f"{labels[0, DIM2]}")
        cells = labels[:, [STEP, LEVEL]]
        _, first, counts = np.unique(cells, axis=0, return_index=True, return_counts=True)
        if np.any(counts > 1):
            order = np.lexsort((cells[:, 1], cells[:, 0]))
            twice = np.nonzero(np.all(cells[order][1:] == cells[order][:-1], axis=1))[0]
            a, b = sorted((order[twice[0]], order[twice[0] + 1]))
            self._refuse(entries[b], f"a second {word_text(labels[b, NAME])} of step "
                                     f"{labels[b, STEP]} at level {labels[b, LEVEL]} (the "
                                     f"first is entry {entries[a] + 1} at byte "
                                     f"{self.offsets[entries[a]]})")

    def _place(self, var):
        labels = self.labels[var.entries]
        s = positions(labels[:, STEP], self.steps)
        if len(var.levels) > 1:
            var.cells = np.full((len(self.steps), len(self.levels)), -1, dtype=np.int64)
            var.cells[s, positions(labels[:, LEVEL], self.levels)] = var.entries
        else:
            var.cells = np.full(len(self.steps), -1, dtype=np.int64)
            var.cells[s] = var.entries
