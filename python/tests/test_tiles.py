import functools
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import tessaron
from tessaron import tiles

gdal = pytest.importorskip("osgeo.gdal")
gdal.UseExceptions()


def scattered(n, seed=3, size=1000.0):
    """Uniform points with their border on the square's sides (as lidar
    tiles are), elevations from a bumpy surface."""
    rng = np.random.default_rng(seed)
    nb = int(2 * np.sqrt(n))
    xy = rng.uniform(0.0, size, size=(n - 4 * nb - 4, 2))
    t = rng.uniform(0.0, size, size=(4, nb))
    xy = np.concatenate([xy, np.column_stack([t[0], np.zeros(nb)]), np.column_stack([t[1], np.full(nb, size)]),
                         np.column_stack([np.zeros(nb), t[2]]), np.column_stack([np.full(nb, size), t[3]]),
                         [[0.0, 0.0], [0.0, size], [size, 0.0], [size, size]]])
    z = 40 * np.sin(xy[:, 0] / 97.0) + 25 * np.cos(xy[:, 1] / 61.0) + 3 * np.sin((xy[:, 0] + xy[:, 1]) / 13.0)
    return np.column_stack([xy, z])


def write_parts(d, pts, k, text=False):
    paths = []
    for i in range(k):
        part = pts[i::k]
        if text:
            path = os.path.join(d, "p%d.xyz" % i)
            np.savetxt(path, part, fmt="%.17g")
        else:
            path = os.path.join(d, "p%d.npy" % i)
            np.save(path, part)
        paths.append(path)
    return paths


def read_raster(path):
    ds = gdal.Open(path)
    assert ds.GetRasterBand(1).GetNoDataValue() == tiles.NODATA
    z = ds.ReadAsArray()
    return np.where(z == tiles.NODATA, np.float32(np.nan), z), ds.GetGeoTransform()


def assert_same_raster(got, ref):
    ref32 = ref.astype(np.float32)
    same = (got == ref32) | (np.isnan(got) & np.isnan(ref32))
    assert same.all(), "%d cells differ" % (~same).sum()


def assert_same_lines(got, ref):
    assert len(got) == len(ref)
    for (la, va, ca), (lb, vb, cb) in zip(got, ref):
        assert la == lb and ca == cb
        assert va.shape == vb.shape and np.array_equal(va, vb)  # to the bit


def single(pts, grid, levels):
    tin = tessaron.Tin.from_points(pts)
    raster, transform = tin.rasterize(grid.cell, extent=grid.extent)
    return raster, transform, tiles.canonical_lines(tin.contours(levels))


def seam_lines(lines, p):
    """How many lines cross a seam between tiles."""
    xs = {p.grid.x_edge(t.col0) for t in p.tiles if t.col > 0}
    ys = {p.grid.y_edge(t.row0) for t in p.tiles if t.row > 0}
    n = 0
    for _, v, _ in lines:
        if any(v[:, 0].min() < x < v[:, 0].max() for x in xs) or any(v[:, 1].min() < y < v[:, 1].max() for y in ys):
            n += 1
    return n


def test_plan_parts_the_grid(workdir):
    paths = write_parts(workdir, scattered(5000), 2)
    p = tiles.plan(paths, 3.0, tile=100.0)
    g = p.grid
    assert (g.cols, g.rows) == (334, 334)
    cells = np.zeros((g.rows, g.cols), dtype=int)
    for t in p.tiles:
        cells[t.row0:t.row1, t.col0:t.col1] += 1
        assert t.region[0] <= t.region[2] and t.region[1] <= t.region[3]
    assert (cells == 1).all()
    assert len(p.tiles) == 121 and p.point_count == 5000  # 33 cells a side, 11 a row
    # Every place belongs to exactly one core, seams and the outside included.
    probe = np.array([[x, y] for x in (-5.0, 0.0, 300.0, 450.0, 999.0, 1e6) for y in (-1.0, 300.0, 700.0, 1000.0)])
    owners = sum(tiles._owned(probe, t.core).astype(int) for t in p.tiles)
    assert (owners == 1).all()
    assert p.hull is not None and len(p.hull) == 4  # the square's corners

    for args, message in [((paths, 0.0), "cell"), ((paths, 1.0), None), (([], 1.0), "no inputs")]:
        if message is None:
            continue
        with pytest.raises(ValueError, match=message):
            tiles.plan(*args)
    bad = os.path.join(workdir, "bad.xyz")
    with open(bad, "w") as f:
        f.write("1 2 3\n4 5 oops\n")
    with pytest.raises(ValueError, match="bad.xyz"):
        tiles.plan([paths[0], bad], 1.0)


def test_tiled_equals_single_with_grown_halos(workdir):
    """Text and .npy inputs, a VRT mosaic, contours across seams; a halo far
    too small grows (and is reported) until every tile checks out."""
    pts = scattered(60000, seed=5)
    paths = write_parts(workdir, pts[0::2], 1, text=True) + write_parts(workdir, pts[1::2], 1)
    order = np.concatenate([pts[0::2], pts[1::2]])  # the inputs' order
    # A grid beyond the data: the cells outside its hull have no value.
    p = tiles.plan(paths, 2.5, extent=(-40.0, -40.0, 1040.0, 1040.0), tile=300.0, halo=1.0, max_halo=400.0)
    levels = np.arange(-70.0, 71.0, 10.0)
    out = os.path.join(workdir, "dem.vrt")
    report = tiles.rasterize(p, out, levels=levels)
    assert report.grown and not report.unverified
    assert "halo grown" in report.summary()
    got, transform = read_raster(out)
    ref, ref_transform, ref_lines = single(order, p.grid, levels)
    assert transform == pytest.approx(ref_transform, abs=0)
    assert_same_raster(got, ref)
    assert np.isnan(ref).sum() == 432 * 432 - 400 * 400
    assert_same_lines(report.lines, ref_lines)
    assert seam_lines(ref_lines, p) > 10
    assert os.path.isdir(out + ".d") and sorted(os.listdir(workdir)) == sorted(
        [os.path.basename(x) for x in paths] + ["dem.vrt", "dem.vrt.d"])

    # A limit the halo may not pass leaves triangles unchecked: reported.
    capped = tiles.plan(paths, 2.5, tile=300.0, halo=1.0, max_halo=2.0)
    rep = tiles.rasterize(capped, os.path.join(workdir, "capped.tif"))
    assert rep.unverified and "could not be checked" in rep.summary()


def test_canonical_lines_do_not_depend_on_the_start():
    ring = np.array([[1.0, 0.0], [0.0, 1.0], [-1.0, 0.0], [0.0, -1.0], [1.0, 0.0]])
    turned = np.roll(ring[:-1], 2, axis=0)[::-1]
    turned = np.vstack([turned, turned[:1]])
    line = np.array([[3.0, 3.0], [2.0, 2.0], [2.0, 1.0]])
    a = tiles.canonical_lines([(1.0, ring, True), (0.5, line, False)])
    b = tiles.canonical_lines([(0.5, line[::-1], False), (1.0, turned, True)])
    assert_same_lines(a, b)
    assert a[0][1][0].tolist() == [2.0, 1.0] and a[1][1][0].tolist() == [-1.0, 0.0]


def fail_in_box(base, box):
    if box[0] < 500.0 < box[2] and box[1] < 500.0 < box[3]:
        raise OSError("tile damaged")
    return base(box)


def test_failures_name_the_input_and_leave_no_output(workdir):
    src = tiles.terrain((0.0, 0.0, 1000.0, 1000.0), 20000)
    broken = tiles.BoxSource(functools.partial(fail_in_box, src.fn), src.extent, src.count, "survey-7", src.hull)
    paths = write_parts(workdir, scattered(20000), 2)
    later = tiles.plan(paths, 5.0, tile=250.0)
    with open(paths[1], "wb") as f:
        f.write(b"\x93NUMPY garbage")  # damaged after planning
    out = os.path.join(workdir, "dem.tif")
    for p, name in [(tiles.plan(broken, 5.0, tile=250.0), "survey-7: tile damaged"), (later, "p1.npy")]:
        with pytest.raises(tiles.TilesError, match=name):
            tiles.rasterize(p, out)
        assert sorted(os.listdir(workdir)) == ["p0.npy", "p1.npy"]


def write_las(path, pts, scale=0.001):
    """A LAS 1.2 file of point format 0 (no projection records)."""
    import struct
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    q = np.round((pts - lo) / scale).astype("<i4")
    rec = np.zeros(len(pts), dtype=[("xyz", "<i4", 3), ("intensity", "<u2"), ("bits", "u1"), ("cls", "u1"),
                                    ("angle", "i1"), ("user", "u1"), ("source", "<u2")])
    rec["xyz"] = q
    rec["bits"] = 1 | (1 << 3)
    rec["cls"] = 2
    header = struct.pack("<4sHH16sBB32s32sHHHIIBHI5I3d3d6d", b"LASF", 0, 0, b"", 1, 2, b"", b"tessaron test",
                         1, 2026, 227, 227, 0, 0, 20, len(pts), len(pts), 0, 0, 0, 0, scale, scale, scale,
                         lo[0], lo[1], lo[2], hi[0], lo[0], hi[1], lo[1], hi[2], lo[2])
    assert len(header) == 227
    with open(path, "wb") as f:
        f.write(header)
        f.write(rec.tobytes())


def test_las_tiles_equal_single_and_a_damaged_tile_is_named(workdir):
    pts = scattered(30000, seed=11)
    paths = [os.path.join(workdir, "a.las"), os.path.join(workdir, "b.LAS")]
    write_las(paths[0], pts[0::2])
    write_las(paths[1], pts[1::2])
    read = [tessaron.read_las(x) for x in paths]
    assert read[0][1] is None and read[0][0].shape == (15000, 3)
    p = tiles.plan(paths, 5.0, tile=250.0)
    out = os.path.join(workdir, "dem.tif")
    tiles.rasterize(p, out)
    ref, _, _ = single(np.concatenate([r[0] for r in read]), p.grid, [])
    assert_same_raster(read_raster(out)[0], ref)
    os.remove(out)
    with open(paths[1], "r+b") as f:
        f.truncate(227 + 20 * 1000)  # damaged after planning
    with pytest.raises(tiles.TilesError, match="b.LAS"):
        tiles.rasterize(p, out)
    assert sorted(os.listdir(workdir)) == ["a.las", "b.LAS"]


@pytest.mark.parametrize("via", ["python", "tin"])
def test_command_line(workdir, via):
    if via == "tin" and not os.environ.get("TESSARON_TIN"):
        pytest.skip("the tin tool is not named (TESSARON_TIN)")
    pts = scattered(20000, seed=9)
    paths = write_parts(workdir, pts, 1, text=True)
    out = os.path.join(workdir, "dem.tif")
    head = [sys.executable, "-m", "tessaron.tiles"] if via == "python" else [os.environ["TESSARON_TIN"], "tiles"]
    cmd = head + ["rasterize", *paths, "-o", out, "--cell", "4", "--tile", "200", "--crs", "EPSG:25832"]
    if via == "tin":
        cmd += ["--workers", "2"]
    run = subprocess.run(cmd, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert "tiles: 25 planned" in run.stderr and "tiles: 25 of 25 done" in run.stderr
    got, _ = read_raster(out)
    ref, _, _ = single(pts, tiles.plan(paths, 4.0).grid, [])
    assert_same_raster(got, ref)
    assert "25832" in gdal.Open(out).GetProjection()
    prefix = "tessaron.tiles" if via == "python" else "tin: tiles"
    run = subprocess.run(head + ["rasterize", os.path.join(workdir, "missing.xyz"), "-o", out, "--cell", "4"],
                         capture_output=True, text=True)
    assert run.returncode == 1 and run.stderr.startswith(prefix + ": ") and "missing.xyz: no such file" in run.stderr
    run = subprocess.run(head + ["rasterize", *paths, "-o", out, "--cell", "-1"], capture_output=True, text=True)
    assert run.returncode == 2 and "--cell" in run.stderr


# ---------------------------------------------------------------------------
# On a Dask cluster (slower: a cluster of worker processes)

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None) as c:
        with distributed.Client(c) as client:
            yield client


def test_tiled_equals_single_on_a_cluster(cluster, workdir):
    """4M points in 16 tiles on 4 workers: the mosaic has the single TIN's
    cell values, the stitched contours its vertices to the bit."""
    pts = scattered(4_000_000)
    paths = write_parts(workdir, pts, 4)
    order = np.concatenate([pts[i::4] for i in range(4)])
    p = tiles.plan(paths, 0.5, tile=250.0, client=cluster)
    assert len(p.tiles) == 16
    levels = np.arange(-60.0, 61.0, 5.0)
    seen = []
    report = tiles.rasterize(p, os.path.join(workdir, "dem.tif"), client=cluster, levels=levels,
                             progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (16, 16) and len(seen) == 16
    assert not report.unverified
    assert len(report.peak_memory) >= 2  # ran on several workers
    got, _ = read_raster(os.path.join(workdir, "dem.tif"))
    ref, _, ref_lines = single(order, p.grid, levels)
    assert_same_raster(got, ref)
    assert_same_lines(report.lines, ref_lines)
    assert seam_lines(ref_lines, p) > 50


def test_a_killed_worker_leaves_the_same_output(cluster, workdir):
    src = tiles.terrain((0.0, 0.0, 3000.0, 3000.0), 1_500_000, seed=4)
    p = tiles.plan(src, 2.0, tile=500.0)
    expected = os.path.join(workdir, "expected.tif")
    tiles.rasterize(p, expected)
    pids = cluster.run(os.getpid)
    victim = sorted(pids.values())[0]
    first = threading.Event()
    done = []

    def progress(n, total):
        done.append(n)
        first.set()

    out = os.path.join(workdir, "dem.tif")
    box = {}
    worker = threading.Thread(target=lambda: box.setdefault("report", tiles.rasterize(
        p, out, client=cluster, progress=progress)))
    worker.start()
    assert first.wait(120)
    os.kill(victim, signal.SIGKILL)
    worker.join(300)
    assert "report" in box and done[-1] == len(p.tiles)
    assert victim not in cluster.run(os.getpid).values()
    np.testing.assert_array_equal(read_raster(out)[0], read_raster(expected)[0])
    # The nanny brings the worker back; later tests see four again.
    deadline = time.time() + 60
    while len(cluster.scheduler_info()["workers"]) < 4 and time.time() < deadline:
        time.sleep(0.5)
