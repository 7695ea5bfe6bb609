from ._tessaron import LocationKind as LocationKind, Tin as Tin, TinError as TinError

__all__ = ["LocationKind", "Tin", "TinError"]
