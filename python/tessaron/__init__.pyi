from ._tessaron import LocationKind as LocationKind, Tin as Tin, TinError as TinError, read_las as read_las

__all__ = ["LocationKind", "Tin", "TinError", "read_las"]
