"""Triangulated irregular networks: build Delaunay TINs from NumPy arrays,
store them, query them as arrays.

The compiled core lives in tessaron._tessaron; its names are re-exported here
under their usual module name. tessaron.tiles runs the raster and contour
products tile by tile on a Dask cluster.
"""

from ._tessaron import LocationKind, Tin, TinError, read_las

# Pickled results and errors (Dask ships them between processes) name their
# class by module: the public one, which stays importable.
for _cls in (Tin, TinError, LocationKind):
    try:
        _cls.__module__ = __name__
    except (AttributeError, TypeError):
        pass
del _cls

__all__ = ["LocationKind", "Tin", "TinError", "read_las"]
