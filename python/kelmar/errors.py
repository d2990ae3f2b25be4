"""The error of a dataset file the package cannot take."""


class DatasetError(ValueError):
    """A dataset file that is damaged, cut short or not laid out as fields:
    entry `entry` (from 1), whose label record begins at byte `offset`,
    for `reason`."""

    def __init__(self, path, entry, offset, reason):
        super().__init__(f"{path}: entry {entry} at byte {offset}: {reason}")
        self.path, self.entry, self.offset, self.reason = path, entry, offset, reason
