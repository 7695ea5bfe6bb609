"""Triangulated irregular networks: build Delaunay TINs from NumPy arrays,
store them, query them as arrays.

Indices are zero-based (-1: none); a missing elevation is NaN; failures are
exceptions: TinError for what the library refuses, ValueError for bad arrays.
"""

import enum
import os
from typing import List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

ArrayLike = npt.ArrayLike
PathLike = Union[str, os.PathLike]

class TinError(RuntimeError):
    """A failure of the library: `code` is its result code, `path` the file or
    directory concerned (or None)."""
    code: int
    path: Optional[str]

def read_las(path: PathLike, *, classes: Optional[str] = None, last_return_only: bool = False
             ) -> Tuple[npt.NDArray[np.float64], Optional[str]]:
    """The points of a LAS file as an (n, 3) array and its coordinate system
    (WKT, "EPSG:n" or None); a damaged file raises ValueError naming it."""

class LocationKind(enum.IntEnum):
    INSIDE = 0
    ON_SIDE = 1
    ON_NODE = 2
    BEYOND_HULL = 3

class Tin:
    """A triangulated irregular network: nodes with elevations and the
    triangles between them."""

    @staticmethod
    def from_points(xyz: Optional[ArrayLike] = None, *, x: Optional[ArrayLike] = None,
                    y: Optional[ArrayLike] = None, z: Optional[ArrayLike] = None,
                    no_elevation: Optional[float] = None, z_factor: float = 1.0) -> "Tin":
        """The Delaunay TIN of an (n, 3) array of x, y, z (or x, y and z arrays).
        Points within the snapping tolerance of an earlier one merge into it; a
        z equal to no_elevation marks a point without elevation."""
    @staticmethod
    def open(path: PathLike) -> "Tin":
        """Opens a TIN directory (read only); a damaged one raises TinError."""
    def save(self, path: PathLike, replace: bool = False) -> None:
        """Saves as a TIN directory that appears only when complete; replace=True
        swaps out an existing TIN in one step."""

    @property
    def points(self) -> npt.NDArray[np.float64]:
        """(n, 3): x, y and elevation (NaN: none) of every node."""
    @property
    def triangles(self) -> npt.NDArray[np.int32]:
        """(m, 3): the nodes of every triangle, clockwise."""
    @property
    def neighbors(self) -> npt.NDArray[np.int32]:
        """(m, 3): the triangle across each side (-1 at the hull); side k joins
        corners k-1 and k."""
    @property
    def hull(self) -> npt.NDArray[np.int32]:
        """The nodes of the convex hull, clockwise, each once."""
    @property
    def outside(self) -> npt.NDArray[np.bool_]:
        """(m,): triangles outside the data area."""
    @property
    def node_count(self) -> int: ...
    @property
    def triangle_count(self) -> int: ...
    @property
    def merged_count(self) -> int:
        """Points that from_points merged into earlier nodes."""
    @property
    def extent(self) -> Tuple[float, float, float, float]:
        """(xmin, ymin, xmax, ymax) of the nodes."""
    @property
    def z_range(self) -> Optional[Tuple[float, float]]:
        """(min, max) of the elevations, or None."""
    z_factor: float
    """The factor every elevation read is multiplied by; kept when saved."""

    def add_breakline(self, xyz: ArrayLike, breaks: bool = True, tag: int = 0) -> int:
        """Inserts a breakline along the (k, 3) polyline (NaN z: the surface's); the nodes it added."""
    @property
    def constrained(self) -> bool:
        """Breaklines forced in as edges (True) or densified until Delaunay (False, the default)."""
    @constrained.setter
    def constrained(self, on: bool) -> None: ...

    def interpolate(self, xy: ArrayLike, method: str = "linear", threads: int = 0) -> npt.NDArray[np.float64]:
        """Elevations at the (n, 2) points; NaN where the surface has none.
        method: linear, natural, nearest, min, max, mean or idw; linear runs on
        `threads` threads (0: every core)."""
    def locate(self, xy: ArrayLike) -> Tuple[npt.NDArray[np.int32], npt.NDArray[np.int8]]:
        """The triangle (-1: none) and LocationKind value of every (n, 2) point."""
    def profile(self, polyline: ArrayLike, method: str = "linear", thin: bool = False) -> np.ndarray:
        """The section along a (k, 2) polyline: a structured array with fields
        distance, x, y, z (float64) and kind (int8)."""
    def contours(self, levels: Optional[ArrayLike] = None, *, interval: Optional[float] = None,
                 base: float = 0.0) -> List[Tuple[float, npt.NDArray[np.float64], bool]]:
        """(level, (k, 2) vertices, closed) for every contour line."""
    def thiessen(self) -> List[Tuple[npt.NDArray[np.float64], bool]]:
        """((k, 2) corners, closed) for every node's Thiessen cell."""
    def flow_path(self, x: float, y: float, max_steps: int = 0) -> npt.NDArray[np.float64]:
        """The (k, 3) steepest-descent path from (x, y)."""
    def normals(self) -> npt.NDArray[np.float64]:
        """(m, 3) unit upward normals of the triangles."""
    def slope(self) -> npt.NDArray[np.float64]:
        """(m,) slope of every triangle in degrees."""
    def aspect(self) -> npt.NDArray[np.float64]:
        """(m,) direction of steepest descent, degrees clockwise from north."""
    def rasterize(self, cell: float, extent: Optional[Tuple[float, float, float, float]] = None,
                  method: str = "linear", max_edge: Optional[float] = None, threads: int = 0
                  ) -> Tuple[npt.NDArray[np.float64], Tuple[float, float, float, float, float, float]]:
        """Elevations at cell centres (north up) and the transform
        (x0, cell, 0, y0, 0, -cell)."""
