"""Raster and contour products of point sets too large for one TIN, tile by
tile on a Dask cluster, equal to what one machine would make of the same
points.

The grid (extent, cell size, CRS) is split into tiles of whole cells. Each
tile builds the TIN of the points in its box grown by a halo and keeps only
what lies in its core: the cells whose centres it holds and the contour
segments whose midpoints it holds. Those come from triangles that touch the
core, and each of them is checked to be a triangle of the TIN of all the
points: its circumcircle must not reach, within the data's extent, beyond the
box plus halo (no point outside could lie in it), and beyond a side on the
tile's hull no point of the data may lie outside the box plus halo. Where the
check fails the tile grows its halo and builds again, a bounded number of
times, and says so in the report. Cell values and contour vertices then
depend only on the triangles (contour vertices are computed from the lower
end of each side), so the mosaic equals the single-machine raster and the
stitched contours equal the single-machine contours, seams included.

    plan = tiles.plan(["a.npy", "b.xyz"], cell=1.0, tile=1024)
    with distributed.Client("tcp://scheduler:8786") as client:
        report = tiles.rasterize(plan, "dem.tif", client=client)
        lines = tiles.contours(plan, interval=5.0, client=client)

Without a client the tiles run one after the other in this process.
Workers write the tiles of a raster next to the output, so on a real cluster
the output must lie on storage every worker sees.
"""

from __future__ import annotations

import argparse
import functools
import math
import os
import resource
import shutil
import socket
import sys
import time
import uuid
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from ._tessaron import Tin, read_las

Box = Tuple[float, float, float, float]  # xmin, ymin, xmax, ymax
# The rasters' nodata value, as tin rasterize writes it.
NODATA = -9999.0
Line = Tuple[float, np.ndarray, bool]  # level, (k, 2) vertices, closed

__all__ = [
    "NODATA",
    "BoxSource",
    "Grid",
    "Plan",
    "Report",
    "Tile",
    "TilesError",
    "canonical_lines",
    "contours",
    "plan",
    "rasterize",
    "read_points",
    "terrain",
]


class TilesError(RuntimeError):
    """A tiled run failed; the message names the tile and the input."""


# --------------------------------------------------------------------------
# Inputs


@dataclass(frozen=True)
class BoxSource:
    """Points produced on demand: fn(box) returns an (n, 3) array of the
    points of the source that lie in the box (xmin, ymin, xmax, ymax), borders
    included, the same points in the same order on every call. extent bounds
    all its points; count, if known, sizes the default halo. fn must pickle
    (a module-level function or a functools.partial of one) to reach workers."""

    fn: Callable[[Box], np.ndarray]
    extent: Box
    count: Optional[int] = None
    name: str = ""
    # The (k, 3) corners of the convex hull of its points, if known: lets
    # tiles at the data's border check their triangles without loading far.
    hull: Optional[np.ndarray] = None

    def __str__(self) -> str:
        return self.name or getattr(self.fn, "__name__", None) or repr(self.fn)


Source = Union[str, BoxSource]


def read_points(path: str) -> np.ndarray:
    """The (n, 3) points of a file: .las (read as the tin tool reads it),
    .npy (an (n, 3) array of numbers), else text with x y z per line (blank
    lines and lines starting with # skipped). A damaged file raises
    ValueError naming it."""
    if not os.path.isfile(path):
        raise ValueError("%s: no such file" % path)
    try:
        if path.lower().endswith(".las"):
            return read_las(path)[0]
        if path.endswith(".npy"):
            a = np.load(path, mmap_mode="r", allow_pickle=False)
            if a.ndim != 2 or a.shape[1] != 3 or a.dtype.kind not in "fiu":
                raise ValueError("holds an array of shape %s and type %s, not (n, 3) numbers" % (a.shape, a.dtype))
            a = np.ascontiguousarray(a, dtype=np.float64)
        else:
            a = np.loadtxt(path, dtype=np.float64, comments="#", ndmin=2)
            if a.size == 0:
                a = a.reshape(0, 3)
            if a.shape[1] != 3:
                raise ValueError("has %d columns, not x y z" % a.shape[1])
    except (OSError, ValueError, EOFError) as e:
        raise ValueError("%s: %s" % (path, e)) from None
    if not np.isfinite(a).all():
        bad = int(np.argmin(np.isfinite(a).all(axis=1)))
        raise ValueError("%s: point %d has a coordinate that is not finite" % (path, bad))
    return a


def _in_box(p: np.ndarray, box: Box) -> np.ndarray:
    x, y = p[:, 0], p[:, 1]
    return (x >= box[0]) & (x <= box[2]) & (y >= box[1]) & (y <= box[3])


def _box_points(source: Source, box: Box) -> np.ndarray:
    if isinstance(source, BoxSource):
        p = np.asarray(source.fn(box), dtype=np.float64)
        if p.ndim != 2 or (p.size and p.shape[1] != 3):
            raise ValueError("%s: returned an array of shape %s, not (n, 3)" % (source, p.shape))
        p = p.reshape(-1, 3)
        if not np.isfinite(p).all():
            raise ValueError("%s: returned a point that is not finite" % source)
        return p[_in_box(p, box)]
    p = read_points(source)
    return p[_in_box(p, box)]


def _terrain_z(extent: Box, x: np.ndarray, y: np.ndarray) -> np.ndarray:
    # Sums, products and quotients only: NumPy may evaluate sin or exp
    # differently in vector lanes and in the tail of an array, and a point
    # must get the same elevation in every box that holds it.
    w, h = extent[2] - extent[0], extent[3] - extent[1]
    u, v = (x - extent[0]) / w, (y - extent[1]) / h
    z = 60.0 * u * (1.0 - u) * (0.5 + v) - 20.0 * v * v
    for cu, cv, r, a in ((0.3, 0.6, 0.08, 25.0), (0.7, 0.3, 0.05, -15.0), (0.55, 0.8, 0.12, 30.0),
                         (0.15, 0.2, 0.03, 8.0), (0.85, 0.75, 0.02, -6.0)):
        du, dv = (u - cu) / r, (v - cv) / r
        z = z + a / (1.0 + du * du + dv * dv)
    # A fine ripple, so that contours wander: a triangle wave of the
    # position in units of 1/200 of the extent.
    t = (u + 0.7 * v) * 200.0
    z = z + 0.4 * np.abs(t - np.floor(t) - 0.5)
    return z


def _terrain_points(extent: Box, block: float, per_block: int, seed: int, box: Box) -> np.ndarray:
    """The points of the terrain's blocks that meet the box, in the box.
    Each block's points come from a generator seeded by the block alone, so
    every box gets the same points for the same place; blocks on the
    extent's border also put points on it."""
    x0, y0, x1, y1 = extent
    nx, ny = int(math.ceil((x1 - x0) / block)), int(math.ceil((y1 - y0) / block))
    i0, i1 = max(0, int((box[0] - x0) // block)), min(nx - 1, int((box[2] - x0) // block))
    j0, j1 = max(0, int((box[1] - y0) // block)), min(ny - 1, int((box[3] - y0) // block))
    out = []
    for j in range(j0, j1 + 1):
        for i in range(i0, i1 + 1):
            rng = np.random.default_rng([seed, j, i])
            bx0, by0 = x0 + i * block, y0 + j * block
            bx1, by1 = min(x1, bx0 + block), min(y1, by0 + block)
            xy = rng.uniform((bx0, by0), (bx1, by1), size=(per_block, 2))
            edge = []
            m = max(1, int(math.sqrt(per_block)))
            if i == 0:
                edge.append(np.column_stack([np.full(m, x0), rng.uniform(by0, by1, m)]))
            if i == nx - 1:
                edge.append(np.column_stack([np.full(m, x1), rng.uniform(by0, by1, m)]))
            if j == 0:
                edge.append(np.column_stack([rng.uniform(bx0, bx1, m), np.full(m, y0)]))
            if j == ny - 1:
                edge.append(np.column_stack([rng.uniform(bx0, bx1, m), np.full(m, y1)]))
            if edge:
                xy = np.concatenate([xy] + edge)
            out.append(xy)
    if not out:
        return np.empty((0, 3))
    xy = np.concatenate(out)
    corners = np.array([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])
    xy = np.concatenate([xy, corners])
    xy = xy[_in_box(xy, box)]
    return np.column_stack([xy, _terrain_z(extent, xy[:, 0], xy[:, 1])])


def terrain(extent: Box, points: int, *, block: float = 0.0, seed: int = 0) -> BoxSource:
    """A deterministic synthetic terrain of about `points` points over the
    extent, generated block by block wherever a box asks for it: for tests
    and benchmarks at any size without files."""
    x0, y0, x1, y1 = (float(v) for v in extent)
    if not (x0 < x1 and y0 < y1) or points < 1:
        raise ValueError("terrain needs an extent with xmin < xmax, ymin < ymax and a positive count")
    if block <= 0:
        block = max(x1 - x0, y1 - y0) / 64.0
    nblocks = math.ceil((x1 - x0) / block) * math.ceil((y1 - y0) / block)
    per_block = max(1, int(round(points / nblocks)))
    corners = np.array([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])
    hull = np.column_stack([corners, _terrain_z((x0, y0, x1, y1), corners[:, 0], corners[:, 1])])
    return BoxSource(functools.partial(_terrain_points, (x0, y0, x1, y1), block, per_block, seed), (x0, y0, x1, y1),
                     count=per_block * nblocks, name="terrain(%d points)" % (per_block * nblocks), hull=hull)


# --------------------------------------------------------------------------
# The plan


@dataclass(frozen=True)
class Grid:
    """Square cells over the extent, north up: column c, row r has its centre
    at (xmin + (c + 0.5) * cell, ymax - (r + 0.5) * cell), as Tin.rasterize."""

    xmin: float
    ymin: float
    xmax: float
    ymax: float
    cell: float
    crs: Optional[str] = None

    @property
    def cols(self) -> int:
        return int(math.ceil((self.xmax - self.xmin) / self.cell))

    @property
    def rows(self) -> int:
        return int(math.ceil((self.ymax - self.ymin) / self.cell))

    @property
    def extent(self) -> Box:
        return (self.xmin, self.ymin, self.xmax, self.ymax)

    def x_edge(self, col: int) -> float:
        return self.xmin + col * self.cell

    def y_edge(self, row: int) -> float:
        return self.ymax - row * self.cell


@dataclass(frozen=True)
class Tile:
    """Cells [col0, col1) x [row0, row1) of the grid. core: the box of those
    cells, or -inf / inf on the grid's outer sides, so that the cores part the
    whole plane; every cell centre and contour segment midpoint belongs to
    exactly one core. region: the core cut to the data's extent (what the
    tile must get right)."""

    row: int
    col: int
    col0: int
    col1: int
    row0: int
    row1: int
    core: Box
    region: Box

    @property
    def name(self) -> str:
        return "tile %d,%d" % (self.row, self.col)

    def load_box(self, halo: float) -> Box:
        r = self.region
        return (r[0] - halo, r[1] - halo, r[2] + halo, r[3] + halo)


@dataclass
class Plan:
    """What tiles.plan decided: the grid, the tiles, the inputs, the data's
    extent and the halo (grown per tile up to max_halo where needed)."""

    grid: Grid
    tiles: List[Tile]
    sources: List[Source]
    data_extent: Box
    halo: float
    max_halo: float
    point_count: Optional[int] = None
    # The (k, 3) corners of the data's convex hull, counter-clockwise, when
    # every input tells them (files do). Each tile builds with them: its hull
    # is then the data's, and the long thin triangles along the data's border
    # (which join far corners) can be checked without loading far.
    hull: Optional[np.ndarray] = None


def _cross(o, a, b) -> float:
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def _hull(xy: np.ndarray) -> np.ndarray:
    """The convex hull's corners (no point in the middle of a side),
    counter-clockwise. Points inside the polygon of the extreme points in
    eight directions cannot be corners: they are dropped first, so that the
    exact chain runs over few points."""
    xy = np.unique(np.asarray(xy, dtype=np.float64).reshape(-1, 2), axis=0)
    if len(xy) > 64:
        keys = [xy[:, 0], xy[:, 0] + xy[:, 1], xy[:, 1], xy[:, 1] - xy[:, 0], -xy[:, 0], -xy[:, 0] - xy[:, 1],
                -xy[:, 1], xy[:, 0] - xy[:, 1]]
        ext = [xy[int(np.argmax(k))] for k in keys]
        poly = [tuple(e) for i, e in enumerate(ext) if i == 0 or tuple(e) != tuple(ext[i - 1])]
        if len(poly) > 1 and poly[-1] == poly[0]:
            poly.pop()
        if len(poly) >= 3:
            inside = np.ones(len(xy), dtype=bool)
            for i in range(len(poly)):
                a, b = poly[i], poly[(i + 1) % len(poly)]
                # Strictly left of every counter-clockwise side: not a corner.
                inside &= (b[0] - a[0]) * (xy[:, 1] - a[1]) - (b[1] - a[1]) * (xy[:, 0] - a[0]) > 0
            xy = xy[~inside]
    pts = [tuple(v) for v in xy.tolist()]
    if len(pts) < 3:
        return np.array(pts, dtype=np.float64).reshape(-1, 2)
    lower: List[Tuple[float, float]] = []
    for q in pts:
        while len(lower) >= 2 and _cross(lower[-2], lower[-1], q) <= 0:
            lower.pop()
        lower.append(q)
    upper: List[Tuple[float, float]] = []
    for q in reversed(pts):
        while len(upper) >= 2 and _cross(upper[-2], upper[-1], q) <= 0:
            upper.pop()
        upper.append(q)
    return np.array(lower[:-1] + upper[:-1], dtype=np.float64)


def _scan(source: Source) -> Tuple[Box, Optional[int], Optional[np.ndarray]]:
    if isinstance(source, BoxSource):
        corners = None if source.hull is None else np.asarray(source.hull, dtype=np.float64).reshape(-1, 3)
        return tuple(source.extent), source.count, corners  # type: ignore[return-value]
    p = read_points(source)
    if len(p) == 0:
        return (math.inf, math.inf, -math.inf, -math.inf), 0, np.empty((0, 2))
    box = (float(p[:, 0].min()), float(p[:, 1].min()), float(p[:, 0].max()), float(p[:, 1].max()))
    return box, len(p), _with_z(p, _hull(p[:, :2]))


def _with_z(p: np.ndarray, corners: np.ndarray) -> np.ndarray:
    """The corners with the elevation of the first point at each."""
    out = np.empty((len(corners), 3))
    for i, (x, y) in enumerate(corners.tolist()):
        out[i] = p[int(np.flatnonzero((p[:, 0] == x) & (p[:, 1] == y))[0])]
    return out


def plan(inputs: Union[Source, Sequence[Source]], cell: float, *, extent: Optional[Box] = None,
         tile: Optional[float] = None, halo: Optional[float] = None, max_halo: Optional[float] = None,
         crs: Optional[str] = None, client=None) -> Plan:
    """Plans a tiled run over the inputs (paths of point files, BoxSource
    objects). extent: the grid's (default: the data's); tile: the side of a
    tile in map units, rounded to whole cells (default 1024 cells); halo: the
    margin each tile loads around its core (default eight mean point spacings,
    at least two cells); max_halo: the bound of its growth (default 16 halo).
    The files are read once here to find their extent (on the cluster when a
    client is given)."""
    sources: List[Source] = [inputs] if isinstance(inputs, (str, os.PathLike, BoxSource)) else list(inputs)
    sources = [s if isinstance(s, BoxSource) else os.fspath(s) for s in sources]
    if not sources:
        raise ValueError("no inputs")
    if not (isinstance(cell, (int, float)) and math.isfinite(cell) and cell > 0):
        raise ValueError("cell must be a positive finite number")
    if client is not None and any(not isinstance(s, BoxSource) for s in sources):
        scans = client.gather(client.map(_scan, sources, pure=False))
    else:
        scans = [_scan(s) for s in sources]
    boxes = [b for b, _, _ in scans]
    data = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    counts = [n for _, n, _ in scans]
    hulls = [h for _, _, h in scans]
    hull = None
    if all(h is not None for h in hulls):
        every = np.concatenate(hulls)
        hull = _with_z(every, _hull(every[:, :2]))
    count = None if any(n is None for n in counts) else int(sum(counts))
    if count == 0 or not all(math.isfinite(v) for v in data):
        raise ValueError("the inputs hold no points")
    grid_box = tuple(float(v) for v in (extent if extent is not None else data))
    if not (all(math.isfinite(v) for v in grid_box) and grid_box[0] < grid_box[2] and grid_box[1] < grid_box[3]):
        raise ValueError("extent must be (xmin, ymin, xmax, ymax) with xmin < xmax and ymin < ymax")
    grid = Grid(grid_box[0], grid_box[1], grid_box[2], grid_box[3], float(cell), crs)
    if grid.cols * grid.rows > 10**11:
        raise ValueError("the grid would have more than 10^11 cells")
    step = 1024 if tile is None else max(1, int(round(tile / cell)))
    if halo is None:
        area = max((data[2] - data[0]) * (data[3] - data[1]), cell * cell)
        spacing = math.sqrt(area / count) if count else step * cell / 16.0
        halo = max(8.0 * spacing, 2.0 * cell)
    if not (math.isfinite(halo) and halo > 0):
        raise ValueError("halo must be a positive finite number")
    max_halo = 16.0 * halo if max_halo is None else float(max_halo)
    if not (math.isfinite(max_halo) and max_halo >= halo):
        raise ValueError("max_halo must be finite and at least the halo")
    ncols, nrows = -(-grid.cols // step), -(-grid.rows // step)
    tiles = []
    for r in range(nrows):
        for c in range(ncols):
            c0, c1 = c * step, min(grid.cols, (c + 1) * step)
            r0, r1 = r * step, min(grid.rows, (r + 1) * step)
            core = (-math.inf if c == 0 else grid.x_edge(c0), -math.inf if r == nrows - 1 else grid.y_edge(r1),
                    math.inf if c == ncols - 1 else grid.x_edge(c1), math.inf if r == 0 else grid.y_edge(r0))
            region = (max(core[0], min(data[0], grid.xmin)), max(core[1], min(data[1], grid.ymin)),
                      min(core[2], max(data[2], grid.xmax)), min(core[3], max(data[3], grid.ymax)))
            tiles.append(Tile(r, c, c0, c1, r0, r1, core, region))
    return Plan(grid, tiles, sources, data, float(halo), max_halo, count, hull)


# --------------------------------------------------------------------------
# One tile


def _outside_strips(data: Box, load: Box) -> List[Box]:
    """The data's extent less the load box, as up to four rectangles: where
    points may lie that the tile did not load."""
    strips = []
    if data[0] < load[0]:
        strips.append((data[0], data[1], load[0], data[3]))
    if data[2] > load[2]:
        strips.append((load[2], data[1], data[2], data[3]))
    x0, x1 = max(data[0], load[0]), min(data[2], load[2])
    if x0 <= x1:
        if data[1] < load[1]:
            strips.append((x0, data[1], x1, load[1]))
        if data[3] > load[3]:
            strips.append((x0, load[3], x1, data[3]))
    return strips


def _clip(poly: List[Tuple[float, float]], box: Box) -> List[Tuple[float, float]]:
    """A convex polygon cut to a box (Sutherland-Hodgman)."""
    for axis, bound, keep_above in ((0, box[0], True), (0, box[2], False), (1, box[1], True), (1, box[3], False)):
        out: List[Tuple[float, float]] = []
        for i, cur in enumerate(poly):
            prev = poly[i - 1]
            cin = cur[axis] >= bound if keep_above else cur[axis] <= bound
            pin = prev[axis] >= bound if keep_above else prev[axis] <= bound
            if cin != pin:
                t = (bound - prev[axis]) / (cur[axis] - prev[axis])
                q = [prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1])]
                q[axis] = bound
                out.append((q[0], q[1]))
            if cin:
                out.append(cur)
        poly = out
        if not poly:
            break
    return poly


def _disk_meets(poly: List[Tuple[float, float]], ux, uy, r2) -> np.ndarray:
    """Which disks (centres ux, uy, squared radii r2) meet the convex
    counter-clockwise polygon."""
    if len(poly) == 0:
        return np.zeros(len(ux), dtype=bool)
    inside = np.ones(len(ux), dtype=bool)
    near = np.zeros(len(ux), dtype=bool)
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        ex, ey = b[0] - a[0], b[1] - a[1]
        inside &= ex * (uy - a[1]) - ey * (ux - a[0]) >= 0
        ll = ex * ex + ey * ey
        t = np.clip(((ux - a[0]) * ex + (uy - a[1]) * ey) / ll, 0.0, 1.0) if ll > 0 else np.zeros(len(ux))
        dx, dy = ux - (a[0] + t * ex), uy - (a[1] + t * ey)
        near |= dx * dx + dy * dy < r2
    return inside | near


def _unverified(tin: Tin, region: Box, data: Box, load: Box, hull: Optional[np.ndarray]) -> Tuple[int, float]:
    """How many triangles touching the region may not be triangles of the
    TIN of all the points, and how much more halo would settle them. A
    triangle is settled when its circumcircle holds no place where an
    unloaded point could lie: inside the data's hull (or extent) and outside
    the load box. A hull side of the tile must be one of the data's."""
    strips = _outside_strips(data, load)
    if not strips or tin.triangle_count == 0:
        return 0, 0.0  # the tile holds every point
    pts = tin.points[:, :2]
    tri = tin.triangles
    a, b, c = pts[tri[:, 0]], pts[tri[:, 1]], pts[tri[:, 2]]
    lo = np.minimum(np.minimum(a, b), c)
    hi = np.maximum(np.maximum(a, b), c)
    touch = (hi[:, 0] >= region[0]) & (lo[:, 0] <= region[2]) & (hi[:, 1] >= region[1]) & (lo[:, 1] <= region[3])
    idx = np.nonzero(touch)[0]
    a, b, c = a[idx], b[idx], c[idx]
    # Circumcentres relative to corner a, for precision.
    bx, by = b[:, 0] - a[:, 0], b[:, 1] - a[:, 1]
    cx, cy = c[:, 0] - a[:, 0], c[:, 1] - a[:, 1]
    d = 2.0 * (bx * cy - by * cx)
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d
        uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d
        r2 = (ux * ux + uy * uy) * (1.0 + 1e-9)
    ux, uy = ux + a[:, 0], uy + a[:, 1]
    degenerate = ~np.isfinite(r2)
    # A first cut against the strips themselves, then the few circles that
    # meet one against the strip's part of the data's hull.
    meets = np.zeros(len(idx), dtype=bool)
    for s in strips:
        dx = np.maximum(np.maximum(s[0] - ux, 0.0), ux - s[2])
        dy = np.maximum(np.maximum(s[1] - uy, 0.0), uy - s[3])
        meets |= dx * dx + dy * dy < r2
    meets &= ~degenerate
    cand = np.nonzero(meets)[0]
    outline = [tuple(v) for v in hull[:, :2].tolist()] if hull is not None and len(hull) >= 3 else \
        [(data[0], data[1]), (data[2], data[1]), (data[2], data[3]), (data[0], data[3])]
    bad = degenerate.copy()
    reach = 0.0
    for s in strips:
        if len(cand) == 0:
            break
        piece = _clip(outline, s)
        hit = _disk_meets(piece, ux[cand], uy[cand], r2[cand])
        if not hit.any():
            continue
        bad[cand[hit]] = True
        # Enough halo to take in the whole circle or the whole piece.
        px = [v[0] for v in piece]
        py = [v[1] for v in piece]
        piece_over = max(load[0] - min(px), max(px) - load[2], load[1] - min(py), max(py) - load[3])
        k = cand[hit]
        r = np.sqrt(r2[k])
        circle_over = np.maximum.reduce([load[0] - (ux[k] - r), (ux[k] + r) - load[2],
                                         load[1] - (uy[k] - r), (uy[k] + r) - load[3]])
        reach = max(reach, float(np.max(np.minimum(circle_over, piece_over))))
    if degenerate.any():
        reach = math.inf
    count = int(bad.sum())
    # Hull sides of those triangles must be sides of the data's hull: beyond
    # any other, the TIN of all the points goes on.
    nb = tin.neighbors[idx]
    ring = None if hull is None else hull[:, :2].tolist()
    for k in range(3):
        sel = nb[:, k] < 0
        if not sel.any():
            continue
        t = tri[idx[sel]]
        for p, q in zip(pts[t[:, (k + 2) % 3]].tolist(), pts[t[:, k]].tolist()):
            if not _data_hull_side(p, q, data, ring):
                count += 1
                reach = math.inf
    return count, reach


def _data_hull_side(p, q, data: Box, ring) -> bool:
    if p[0] == q[0] and (p[0] == data[0] or p[0] == data[2]):
        return True
    if p[1] == q[1] and (p[1] == data[1] or p[1] == data[3]):
        return True
    if ring is None:
        return False
    for i in range(len(ring)):
        a, b = ring[i - 1], ring[i]
        if _cross(a, b, p) == 0 and _cross(a, b, q) == 0:
            return True
    return False


@dataclass
class TileResult:
    tile: Tile
    points: int
    halo: float
    builds: int
    unverified: int
    path: Optional[str]
    pieces: Dict[float, List[Tuple[np.ndarray, bool, bool, bool]]]
    seconds: float
    worker: str
    peak_rss: int  # bytes, of the process that ran the tile


def _tile_points(parts: Sequence[Optional[np.ndarray]], sources: Sequence[Source], load: Box) -> np.ndarray:
    """The points in the load box: from the parts split off for the planned
    halo, or, once the halo has grown (or for a BoxSource), from the source."""
    chunks = []
    for part, source in zip(parts, sources):
        if part is None:
            try:
                chunks.append(_box_points(source, load))
            except ValueError:
                raise
            except Exception as e:  # a callable's own failure
                raise ValueError("%s: %s" % (source, e)) from e
        else:
            chunks.append(part[_in_box(part, load)])
    return np.concatenate(chunks) if chunks else np.empty((0, 3))


def _levels_for(z_range: Optional[Tuple[float, float]], levels, interval, base) -> np.ndarray:
    if levels is not None:
        return np.asarray(levels, dtype=np.float64)
    if z_range is None:
        return np.empty(0)
    # base + k * interval for whole k: every tile computes a level the same
    # way, so the levels agree to the bit wherever the tiles' ranges overlap.
    k0 = math.floor((z_range[0] - base) / interval) - 1
    k1 = math.ceil((z_range[1] - base) / interval) + 1
    ks = np.arange(k0, k1 + 1, dtype=np.float64)
    return base + ks * interval


def _owned(mid: np.ndarray, core: Box) -> np.ndarray:
    # Half-open, so that a midpoint on a seam belongs to one core only.
    return (mid[:, 0] >= core[0]) & (mid[:, 0] < core[2]) & (mid[:, 1] >= core[1]) & (mid[:, 1] < core[3])


def _pieces(v: np.ndarray, closed: bool, core: Box) -> List[Tuple[np.ndarray, bool, bool, bool]]:
    """The runs of a tile's line whose segments the core owns: (vertices,
    cut at the start, cut at the end, closed)."""
    if closed:
        ring = v[:-1]
        mid = (ring + np.roll(ring, -1, axis=0)) * 0.5
        own = _owned(mid, core)
        if own.all():
            return [(v, False, False, True)]
        if not own.any():
            return []
        j = int(np.argmin(own))  # start after an unowned segment
        ring = np.roll(ring, -j, axis=0)
        v = np.vstack([ring, ring[:1]])
        own = np.roll(own, -j)
    else:
        own = _owned((v[:-1] + v[1:]) * 0.5, core)
    out = []
    n = len(own)
    i = 0
    while i < n:
        if not own[i]:
            i += 1
            continue
        j = i
        while j < n and own[j]:
            j += 1
        out.append((v[i:j + 1].copy(), i > 0 or closed, j < n or closed, False))
        i = j
    return out


def _run_tile(tile: Tile, sources: Sequence[Source], parts: Sequence[Optional[np.ndarray]], data: Box,
              hull: Optional[np.ndarray], halo: float, max_halo: float, grid: Optional[Grid], out_dir: Optional[str],
              levels, interval, base) -> TileResult:
    start = time.perf_counter()
    builds = 0
    while True:
        load = tile.load_box(halo)
        pts = _tile_points(parts if builds == 0 else [None] * len(sources), sources, load)
        if hull is not None and len(hull):
            pts = np.concatenate([pts, hull[~_in_box(hull, load)]])
        builds += 1
        tin = Tin.from_points(pts) if len(pts) else None
        if tin is None or tin.triangle_count == 0:
            unverified, reach = 0, 0.0
            break
        unverified, reach = _unverified(tin, tile.region, data, load, hull)
        if unverified == 0 or halo >= max_halo:
            break
        # Grow by what the worst circle needs, at most doubling: the estimate
        # is an upper bound and far too large for the thin triangles along
        # the border, which a moderate halo settles.
        halo = min(max_halo, halo + min(halo, reach * 1.05 + 1e-9 * abs(halo)))

    path = None
    if grid is not None and out_dir is not None:
        xs = grid.xmin + (np.arange(tile.col0, tile.col1, dtype=np.float64) + 0.5) * grid.cell
        ys = grid.ymax - (np.arange(tile.row0, tile.row1, dtype=np.float64) + 0.5) * grid.cell
        gx, gy = np.meshgrid(xs, ys)
        if tin is None or tin.triangle_count == 0:
            z = np.full(gx.shape, np.nan)
        else:
            # One thread: a worker runs one tile per thread it was given.
            z = tin.interpolate(np.column_stack([gx.ravel(), gy.ravel()]), threads=1).reshape(gx.shape)
        path = os.path.join(out_dir, "tile_%d_%d.tif" % (tile.row, tile.col))
        _write_tile(path, z, grid, tile)

    pieces: Dict[float, List[Tuple[np.ndarray, bool, bool, bool]]] = {}
    if (levels is not None or interval is not None) and tin is not None and tin.triangle_count:
        lv = _levels_for(tin.z_range, levels, interval, base)
        if len(lv):
            for level, v, closed in tin.contours(lv):
                got = _pieces(v, closed, tile.core)
                if got:
                    pieces.setdefault(float(level), []).extend(got)
    worker = "%s:%d" % (socket.gethostname(), os.getpid())
    return TileResult(tile, len(pts), halo, builds, unverified, path, pieces, time.perf_counter() - start, worker,
                      _peak_memory())


def _peak_memory() -> int:
    """The peak resident memory of this process in bytes. Linux's VmHWM
    first: getrusage's maximum carries over the peak of the process that
    started this one (a worker started from a large client would report the
    client's)."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def _tile_task(tile, sources, parts, data, hull, halo, max_halo, grid, out_dir, levels, interval, base):
    try:
        return _run_tile(tile, sources, parts, data, hull, halo, max_halo, grid, out_dir, levels, interval, base)
    except Exception as e:
        raise TilesError("%s: %s" % (tile.name, e)) from None


def _split_task(source: Source, boxes: Sequence[Box]) -> List[np.ndarray]:
    """The points of one file in each of the boxes: one read per file."""
    try:
        p = read_points(source)
    except ValueError as e:
        raise TilesError(str(e)) from None
    return [p[_in_box(p, b)] for b in boxes]


def _pick(parts: List[np.ndarray], k: int) -> np.ndarray:
    return parts[k]


# --------------------------------------------------------------------------
# Writing rasters


def _gdal():
    try:
        from osgeo import gdal, osr
    except ImportError as e:
        raise TilesError("writing GeoTIFF needs GDAL's Python bindings (Debian python3-gdal): %s" % e) from None
    gdal.UseExceptions()
    return gdal, osr


def _srs_wkt(crs: Optional[str]) -> Optional[str]:
    if not crs:
        return None
    _, osr = _gdal()
    srs = osr.SpatialReference()
    try:
        srs.SetFromUserInput(crs)
    except RuntimeError as e:
        raise ValueError("not a CRS: %r (%s)" % (crs, e)) from None
    return srs.ExportToWkt()


def _write_tile(path: str, z: np.ndarray, grid: Grid, tile: Tile) -> None:
    gdal, _ = _gdal()
    tmp = "%s.%s.part" % (path, uuid.uuid4().hex[:8])
    drv = gdal.GetDriverByName("GTiff")
    rows, cols = z.shape
    ds = drv.Create(tmp, cols, rows, 1, gdal.GDT_Float32, options=["COMPRESS=DEFLATE", "PREDICTOR=3", "TILED=YES"])
    ds.SetGeoTransform((grid.x_edge(tile.col0), grid.cell, 0.0, grid.y_edge(tile.row0), 0.0, -grid.cell))
    wkt = _srs_wkt(grid.crs)
    if wkt:
        ds.SetProjection(wkt)
    band = ds.GetRasterBand(1)
    band.SetNoDataValue(NODATA)
    band.WriteArray(np.where(np.isnan(z), NODATA, z).astype(np.float32))
    band.FlushCache()
    ds.FlushCache()
    ds = None
    os.replace(tmp, path)  # a rerun of the tile (a lost worker) replaces it whole


def _mosaic(paths: List[str], output: str, grid: Grid, scratch: str) -> None:
    """The mosaic under the output name, which appears only when complete:
    .vrt gives a VRT beside a directory of the tiles (output + '.d'), any
    other name one Cloud Optimized GeoTIFF."""
    gdal, _ = _gdal()
    out_dir = os.path.dirname(os.path.abspath(output))
    bounds = (grid.xmin, grid.ymax - grid.rows * grid.cell, grid.xmin + grid.cols * grid.cell, grid.ymax)
    vrt_opts = gdal.BuildVRTOptions(outputBounds=bounds, xRes=grid.cell, yRes=grid.cell, srcNodata=NODATA,
                                    VRTNodata=NODATA)
    if output.lower().endswith(".vrt"):
        final_dir = output + ".d"
        old = None
        if os.path.exists(final_dir):
            old = "%s.old-%s" % (final_dir, uuid.uuid4().hex[:8])
            os.rename(final_dir, old)
        os.rename(scratch, final_dir)
        names = [os.path.join(final_dir, os.path.basename(p)) for p in paths]
        tmp = os.path.join(out_dir, ".%s.%s.part" % (os.path.basename(output), uuid.uuid4().hex[:8]))
        # Written where the VRT will sit, so that it names its tiles relatively.
        tmp_named = tmp + ".vrt"
        ds = gdal.BuildVRT(tmp_named, names, options=vrt_opts)
        ds.FlushCache()
        ds = None
        os.replace(tmp_named, output)
        if old:
            shutil.rmtree(old, ignore_errors=True)
        return
    vrt = os.path.join(scratch, "mosaic.vrt")
    ds = gdal.BuildVRT(vrt, paths, options=vrt_opts)
    ds.FlushCache()
    ds = None
    tmp = os.path.join(out_dir, ".%s.%s.part" % (os.path.basename(output), uuid.uuid4().hex[:8]))
    try:
        ds = gdal.Translate(tmp, vrt, options=gdal.TranslateOptions(
            format="COG", creationOptions=["COMPRESS=DEFLATE", "PREDICTOR=3", "BIGTIFF=IF_SAFER"]))
        ds.FlushCache()
        ds = None
        with open(tmp, "rb") as f:
            os.fsync(f.fileno())
        os.replace(tmp, output)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


# --------------------------------------------------------------------------
# Running


@dataclass
class Report:
    """What a run did: per tile the points it built from, the halo it
    needed, how many builds that took and how many triangles it could not
    check (0 unless the halo hit max_halo); seconds, points per second and
    the peak memory of each process that ran tiles."""

    tiles: List[TileResult] = field(default_factory=list)
    seconds: float = 0.0
    output: Optional[str] = None
    lines: Optional[List[Line]] = None

    @property
    def points(self) -> int:
        return sum(t.points for t in self.tiles)

    @property
    def grown(self) -> List[TileResult]:
        return [t for t in self.tiles if t.builds > 1]

    @property
    def unverified(self) -> List[TileResult]:
        return [t for t in self.tiles if t.unverified]

    @property
    def peak_memory(self) -> Dict[str, int]:
        out: Dict[str, int] = {}
        for t in self.tiles:
            out[t.worker] = max(out.get(t.worker, 0), t.peak_rss)
        return out

    def summary(self) -> str:
        s = "%d tiles, %d points (halos included) in %.1f s" % (len(self.tiles), self.points, self.seconds)
        for t in self.grown:
            s += "\n%s: halo grown to %g (%d builds)" % (t.tile.name, t.halo, t.builds)
        for t in self.unverified:
            s += "\n%s: %d triangles could not be checked within the halo limit %g" % (t.tile.name, t.unverified,
                                                                                      t.halo)
        return s


def _run(p: Plan, out_dir: Optional[str], levels, interval, base, client, progress) -> List[TileResult]:
    grid = p.grid if out_dir is not None else None
    total = len(p.tiles)
    files = [i for i, s in enumerate(p.sources) if not isinstance(s, BoxSource)]
    boxes = [t.load_box(p.halo) for t in p.tiles]
    hull = p.hull
    results: List[TileResult] = []
    if client is None:
        split = {i: _split_task(p.sources[i], boxes) for i in files}
        for k, t in enumerate(p.tiles):
            parts = [split[i][k] if i in split else None for i in range(len(p.sources))]
            results.append(_tile_task(t, p.sources, parts, p.data_extent, hull, p.halo, p.max_halo, grid, out_dir,
                                      levels, interval, base))
            if progress:
                progress(k + 1, total)
        return results

    from distributed import as_completed

    run = uuid.uuid4().hex[:8]
    split = {i: client.submit(_split_task, p.sources[i], boxes, key="tessaron-split-%d-%s" % (i, run))
             for i in files}
    futures = []
    for k, t in enumerate(p.tiles):
        parts = [client.submit(_pick, split[i], k, key="tessaron-part-%d-%d-%s" % (i, k, run)) if i in split
                 else None for i in range(len(p.sources))]
        futures.append(client.submit(_tile_task, t, p.sources, parts, p.data_extent, hull, p.halo, p.max_halo, grid,
                                     out_dir, levels, interval, base, key="tessaron-tile-%d-%s" % (k, run)))
    done = 0
    try:
        for f in as_completed(futures):
            results.append(f.result())
            done += 1
            if progress:
                progress(done, total)
    except BaseException:
        client.cancel(futures + list(split.values()))
        raise
    finally:
        del split
    results.sort(key=lambda r: (r.tile.row, r.tile.col))
    return results


def _check_levels(levels, interval):
    if (levels is None) == (interval is None):
        raise ValueError("give either levels or interval")
    if interval is not None and not (math.isfinite(interval) and interval > 0):
        raise ValueError("interval must be a positive finite number")
    if levels is not None:
        lv = np.asarray(levels, dtype=np.float64).ravel()
        if not np.isfinite(lv).all():
            raise ValueError("levels must be finite")
        return np.unique(lv)
    return None


def _fail(e: BaseException) -> TilesError:
    return e if isinstance(e, TilesError) else TilesError(str(e))


def rasterize(p: Plan, output: str, *, client=None, levels=None, interval: Optional[float] = None,
              base: float = 0.0, progress: Optional[Callable[[int, int], None]] = None) -> Report:
    """The grid's cell values (linear interpolation in the TIN of all the
    points; NODATA where it has none) written as float32 to output: a Cloud Optimized
    GeoTIFF, or for a .vrt name a VRT over a directory of tiles (output +
    '.d'). Nothing appears under the output name unless the whole run
    succeeds. With levels or interval the same run also traces the contours
    (Report.lines, as tiles.contours returns them). progress(done, total) is
    called as tiles finish."""
    lv = None
    if levels is not None or interval is not None:
        lv = _check_levels(levels, interval)
    output = os.fspath(output)
    parent = os.path.dirname(os.path.abspath(output))
    if not os.path.isdir(parent):
        raise TilesError("%s: the directory does not exist" % output)
    scratch = os.path.join(parent, ".%s.tiles-%s" % (os.path.basename(output), uuid.uuid4().hex[:8]))
    os.mkdir(scratch)
    start = time.perf_counter()
    try:
        results = _run(p, scratch, lv, interval, base, client, progress)
        _mosaic([r.path for r in results if r.path], output, p.grid, scratch)
    except Exception as e:
        raise _fail(e) from None
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    report = Report(results, time.perf_counter() - start, output)
    if lv is not None or interval is not None:
        report.lines = _stitch(results)
    return report


def contours(p: Plan, levels=None, *, interval: Optional[float] = None, base: float = 0.0, client=None,
             progress: Optional[Callable[[int, int], None]] = None) -> List[Line]:
    """The contour lines of the TIN of all the points at the levels (or at
    base + k * interval for whole k), stitched across the seams into whole
    lines: (level, (k, 2) vertices, closed), in canonical form (see
    canonical_lines), sorted by level and first vertex."""
    lv = _check_levels(levels, interval)
    try:
        results = _run(p, None, lv, interval, base, client, progress)
    except Exception as e:
        raise _fail(e) from None
    return _stitch(results)


# --------------------------------------------------------------------------
# Stitching contour pieces into lines


def _key(v) -> Tuple[float, float]:
    return (float(v[0]), float(v[1]))


def _canonical(v: np.ndarray, closed: bool) -> np.ndarray:
    if closed:
        ring = v[:-1]
        i = int(np.lexsort((ring[:, 1], ring[:, 0]))[0])
        ring = np.roll(ring, -i, axis=0)
        if len(ring) > 2 and _key(ring[-1]) < _key(ring[1]):
            ring = np.vstack([ring[:1], ring[:0:-1]])
        return np.vstack([ring, ring[:1]])
    return v[::-1].copy() if _key(v[-1]) < _key(v[0]) else v


def canonical_lines(lines) -> List[Line]:
    """Lines in a form that does not depend on where tracing started: an
    open line runs from its lesser end (by x, then y), a closed one starts
    at its least vertex and runs towards the lesser of its neighbours; sorted
    by level, then vertices. Apply to Tin.contours to compare with
    tiles.contours."""
    out = [(float(level), _canonical(np.asarray(v, dtype=np.float64), bool(closed)), bool(closed))
           for level, v, closed in lines]
    out.sort(key=lambda t: (t[0], _key(t[1][0]), _key(t[1][1]) if len(t[1]) > 1 else (0.0, 0.0), len(t[1])))
    return out


def _stitch(results: Sequence[TileResult]) -> List[Line]:
    by_level: Dict[float, List[Tuple[np.ndarray, bool, bool, bool]]] = {}
    for r in results:
        for level, ps in r.pieces.items():
            by_level.setdefault(level, []).extend(ps)
    lines: List[Line] = []
    for level, ps in by_level.items():
        lines.extend((level, v, closed) for v, closed in _join(ps))
    return canonical_lines(lines)


def _join(pieces: List[Tuple[np.ndarray, bool, bool, bool]]) -> List[Tuple[np.ndarray, bool]]:
    """Joins pieces at their cut ends. Ends meet at the same vertex, to the
    bit; where more than two cut ends share a vertex (lines touching at a
    node on the level) the segments beside the vertex tell them apart."""
    out = [(v, True) for v, _, _, closed in pieces if closed]
    open_ = [(v, a, b) for v, a, b, closed in pieces if not closed]
    ends: Dict[Tuple[float, float], List[Tuple[int, int]]] = {}
    for i, (v, cut0, cut1) in enumerate(open_):
        if cut0:
            ends.setdefault(_key(v[0]), []).append((i, 0))
        if cut1:
            ends.setdefault(_key(v[-1]), []).append((i, 1))
    link: Dict[Tuple[int, int], Tuple[int, int]] = {}

    def inner(e):  # the vertex next to the end, inside the piece
        v = open_[e[0]][0]
        return _key(v[1]) if e[1] == 0 else _key(v[-2])

    for at, es in ends.items():
        free = list(es)
        while len(free) >= 2:
            e = free.pop(0)
            # Prefer a partner whose inner vertex differs (the line goes on
            # rather than back).
            j = next((k for k, f in enumerate(free) if inner(f) != inner(e)), 0)
            f = free.pop(j)
            link[e], link[f] = f, e
    used = [False] * len(open_)

    def walk(i: int, from_end: int) -> Tuple[List[np.ndarray], bool]:
        # Starts at piece i entering by from_end; follows links from the
        # other end.
        chain = []
        while True:
            used[i] = True
            v = open_[i][0]
            chain.append(v if from_end == 0 else v[::-1])
            nxt = link.get((i, 1 - from_end))
            if nxt is None:
                return chain, False
            j, e = nxt
            if used[j]:
                return chain, True
            i, from_end = j, e

    for i in range(len(open_)):
        if used[i]:
            continue
        if (i, 0) in link and (i, 1) in link:
            continue  # inside a chain or a ring: reached from an end or below
        start_end = 0 if (i, 0) not in link else 1
        chain, _ = walk(i, start_end)
        out.append((_concat(chain), False))
    for i in range(len(open_)):
        if not used[i]:
            chain, ring = walk(i, 0)
            v = _concat(chain)
            closed = ring and _key(v[0]) == _key(v[-1])
            out.append((v, closed))
    return out


def _concat(chain: List[np.ndarray]) -> np.ndarray:
    parts = [chain[0]] + [c[1:] for c in chain[1:]]
    return np.vstack(parts)


# --------------------------------------------------------------------------
# Command line: python3 -m tessaron.tiles rasterize ...


def _client(args):
    if args.scheduler:
        from distributed import Client
        return Client(args.scheduler), None
    if args.workers:
        from distributed import Client, LocalCluster
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        return Client(cluster), cluster
    return None, None


def main(argv: Optional[Sequence[str]] = None, prog: Optional[str] = None) -> int:
    """The command line; exit status 0 success, 1 failure, 2 usage error."""
    # tin tiles runs this module and names itself.
    prog = prog or os.environ.get("TESSARON_TILES_PROG") or "python3 -m tessaron.tiles"
    parser = argparse.ArgumentParser(prog=prog, description="Tiled TIN products on a Dask cluster.")
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("rasterize", help="a DEM of point files, tile by tile",
                       description="Builds the DEM of the points (x y z text files or .npy arrays) tile by tile, "
                                   "equal to the DEM of one TIN of all of them. The output is a Cloud Optimized "
                                   "GeoTIFF, or for a .vrt name a VRT over a directory of tiles.")
    r.add_argument("inputs", nargs="+", metavar="INPUT")
    r.add_argument("-o", "--output", required=True)
    r.add_argument("--cell", type=float, required=True, help="cell size in map units")
    r.add_argument("--tile", type=float, help="tile side in map units (default 1024 cells)")
    r.add_argument("--extent", help="xmin,ymin,xmax,ymax (default: the points')")
    r.add_argument("--halo", type=float, help="margin loaded around each tile (default from the point density)")
    r.add_argument("--crs", help="CRS of the output, e.g. EPSG:25832")
    g = r.add_mutually_exclusive_group()
    g.add_argument("--scheduler", metavar="ADDRESS", help="a Dask scheduler, e.g. tcp://host:8786")
    g.add_argument("--workers", type=int, metavar="N", help="a local cluster of N worker processes")
    r.add_argument("-q", "--quiet", action="store_true", help="no progress")
    args = parser.parse_args(argv)
    if not (args.cell > 0 and math.isfinite(args.cell)):
        parser.error("--cell must be positive")
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    extent = None
    if args.extent:
        try:
            extent = tuple(float(v) for v in args.extent.split(","))
        except ValueError:
            extent = ()
        if len(extent) != 4:
            parser.error("--extent must be xmin,ymin,xmax,ymax")
    name = "tin: tiles" if prog.startswith("tin") else "tessaron.tiles"

    tty = sys.stderr.isatty()

    def show(done: int, total: int) -> None:
        if tty:
            sys.stderr.write("\rtiles: %d of %d done" % (done, total) + ("\n" if done == total else ""))
        else:
            sys.stderr.write("tiles: %d of %d done\n" % (done, total))
        sys.stderr.flush()

    client = cluster = None
    try:
        client, cluster = _client(args)
        p = plan(args.inputs, args.cell, extent=extent, tile=args.tile, halo=args.halo, crs=args.crs, client=client)
        if not args.quiet:
            sys.stderr.write("tiles: %d planned\n" % len(p.tiles))
        report = rasterize(p, args.output, client=client, progress=None if args.quiet else show)
        if not args.quiet:
            sys.stderr.write(report.summary() + "\n")
        for t in report.unverified:
            sys.stderr.write("%s: warning: %s: %d triangles could not be checked within the halo limit\n"
                             % (name, t.tile.name, t.unverified))
        return 0
    except (TilesError, ValueError, OSError) as e:
        sys.stderr.write("%s: %s\n" % (name, e))
        return 1
    finally:
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()


if __name__ == "__main__":
    # Run from the importable module, not from __main__: the tasks it sends
    # to workers must be found there by name.
    from tessaron.tiles import main as _main

    sys.exit(_main())
