import os
import threading

import numpy as np
import pytest

import tessaron


def plane(x, y):
    return 2.0 * x - 3.0 * y + 7.0


@pytest.fixture(scope="module")
def random_points():
    rng = np.random.default_rng(7)
    xy = rng.uniform(0.0, 1000.0, size=(2000, 2))
    # Elevations a float holds exactly, so that the plane comes back exactly.
    xy = np.round(xy * 4.0) / 4.0
    xy = np.unique(xy, axis=0)
    return np.column_stack([xy, plane(xy[:, 0], xy[:, 1])])


def test_plane_is_reproduced(random_points):
    tin = tessaron.Tin.from_points(random_points)
    assert tin.node_count == len(random_points)
    rng = np.random.default_rng(8)
    q = rng.uniform(100.0, 900.0, size=(5000, 2))
    z = tin.interpolate(q)
    assert z.dtype == np.float64 and z.shape == (5000,)
    inside = ~np.isnan(z)
    assert inside.mean() > 0.95
    np.testing.assert_allclose(z[inside], plane(q[inside, 0], q[inside, 1]), rtol=0, atol=1e-3)
    # Nodes answer their own elevation exactly.
    np.testing.assert_array_equal(tin.interpolate(random_points[:50, :2]), random_points[:50, 2])


def test_natural_neighbours_reproduce_the_plane_and_the_nodes(random_points):
    tin = tessaron.Tin.from_points(random_points)
    q = np.random.default_rng(5).uniform(200.0, 800.0, size=(2000, 2))
    natural = tin.interpolate(q, method="natural")
    np.testing.assert_allclose(natural, plane(q[:, 0], q[:, 1]), rtol=0, atol=1e-2)
    for method in ["natural", "nearest", "min", "max", "mean", "idw"]:
        np.testing.assert_array_equal(tin.interpolate(random_points[:20, :2], method=method), random_points[:20, 2])
    lo, hi = tin.interpolate(q, method="min"), tin.interpolate(q, method="max")
    assert (lo <= natural + 1e-3).all() and (natural <= hi + 1e-3).all()


def test_thread_counts_give_the_same_values(random_points):
    tin = tessaron.Tin.from_points(random_points)
    q = np.random.default_rng(6).uniform(-50.0, 1050.0, size=(50000, 2))
    one = tin.interpolate(q, threads=1)
    np.testing.assert_array_equal(tin.interpolate(q, threads=3), one)
    np.testing.assert_array_equal(tin.interpolate(q), one)
    single = np.array([tin.interpolate(q[i : i + 1], threads=1)[0] for i in range(0, 50000, 997)])
    np.testing.assert_array_equal(single, one[::997])
    with pytest.raises(ValueError):
        tin.interpolate(q, threads=-1)


def test_outside_and_non_finite_queries_are_nan(random_points):
    tin = tessaron.Tin.from_points(random_points)
    z = tin.interpolate([[-500.0, -500.0], [np.nan, 10.0], [np.inf, 1.0], [500.0, 500.0]])
    assert np.isnan(z[:3]).all() and not np.isnan(z[3])


def test_arrays_describe_the_triangulation(random_points):
    tin = tessaron.Tin.from_points(random_points)
    tri, nb, pts = tin.triangles, tin.neighbors, tin.points
    n, m, h = tin.node_count, tin.triangle_count, len(tin.hull)
    assert tri.dtype == np.int32 and tri.shape == (m, 3)
    assert tri.min() == 0 and tri.max() == n - 1
    assert m == 2 * n - 2 - h  # Euler with the hull
    np.testing.assert_array_equal(pts, random_points)
    # Clockwise corners.
    a, b, c = pts[tri[:, 0], :2], pts[tri[:, 1], :2], pts[tri[:, 2], :2]
    cross = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    assert (cross < 0).all()
    # Neighbours point back, and -1 appears exactly on hull sides.
    for t in range(0, m, 17):
        for k in range(3):
            u = nb[t, k]
            if u >= 0:
                assert t in nb[u]
    assert (nb == -1).sum() == h
    assert not tin.outside.any()
    xmin, ymin, xmax, ymax = tin.extent
    assert (xmin, ymin, xmax, ymax) == (pts[:, 0].min(), pts[:, 1].min(), pts[:, 0].max(), pts[:, 1].max())
    lo, hi = tin.z_range
    assert lo == pts[:, 2].min() and hi == pts[:, 2].max()


def test_triangles_equal_scipys_delaunay():
    spatial = pytest.importorskip("scipy.spatial")
    rng = np.random.default_rng(9)
    xy = rng.uniform(0.0, 1.0, size=(3000, 2))
    tin = tessaron.Tin.from_points(np.column_stack([xy, np.zeros(len(xy))]))
    ours = {tuple(sorted(t)) for t in tin.triangles.tolist()}
    theirs = {tuple(sorted(t)) for t in spatial.Delaunay(xy).simplices.tolist()}
    assert ours == theirs


def test_save_reopen_and_replace(random_points, workdir):
    path = os.path.join(workdir, "site")
    tin = tessaron.Tin.from_points(random_points, z_factor=2.0)
    tin.save(path)
    with pytest.raises(tessaron.TinError):
        tin.save(path)
    tin.save(path, replace=True)
    again = tessaron.Tin.open(path)
    assert again.z_factor == 2.0
    q = np.random.default_rng(3).uniform(0.0, 1000.0, size=(2000, 2))
    np.testing.assert_array_equal(again.interpolate(q), tin.interpolate(q))
    np.testing.assert_array_equal(again.triangles, tin.triangles)


def test_damaged_directory_raises_tin_error(random_points, workdir):
    path = os.path.join(workdir, "site")
    tessaron.Tin.from_points(random_points).save(path)
    victim = sorted(f for f in os.listdir(path) if "tnod" in f and "info" not in f)[0]
    with open(os.path.join(path, victim), "r+b") as f:
        f.truncate(5)
    with pytest.raises(tessaron.TinError) as info:
        tessaron.Tin.open(path)
    assert info.value.code < 0
    with pytest.raises(tessaron.TinError):
        tessaron.Tin.open(os.path.join(workdir, "missing"))


@pytest.mark.parametrize(
    "call",
    [
        lambda: tessaron.Tin.from_points(np.zeros((4, 2))),
        lambda: tessaron.Tin.from_points([[0, 0, 0], [1, 0, np.nan], [0, 1, 0]]),
        lambda: tessaron.Tin.from_points([[0, 0, 0], [1, np.inf, 0], [0, 1, 0]]),
        lambda: tessaron.Tin.from_points([["a", "b", "c"]]),
        lambda: tessaron.Tin.from_points(x=[0, 1, 0], y=[0, 0], z=[0, 0, 0]),
        lambda: tessaron.Tin.from_points([[0, 0, 0], [1, 0, 0], [0, 1, 0]], z_factor=-1.0),
        lambda: tessaron.Tin.from_points([[0, 0, 0], [1, 0, 1e39], [0, 1, 0]]),
    ],
)
def test_bad_arrays_raise_value_error(call):
    with pytest.raises(ValueError):
        call()


def test_refused_points_raise_tin_error():
    with pytest.raises(tessaron.TinError):
        tessaron.Tin.from_points([[0, 0, 0], [1, 1, 0], [2, 2, 0]])  # collinear


def test_bad_query_arguments(random_points):
    tin = tessaron.Tin.from_points(random_points)
    for call in [
        lambda: tin.interpolate(np.zeros((3, 3))),
        lambda: tin.interpolate(np.zeros(4)),
        lambda: tin.interpolate([[1.0, 2.0]], method="cubic"),
        lambda: tin.profile([[1.0, 2.0]]),
        lambda: tin.profile([[1.0, 2.0], [np.nan, 3.0]]),
        lambda: tin.contours(),
        lambda: tin.contours([1.0], interval=2.0),
        lambda: tin.contours(interval=0.0),
        lambda: tin.rasterize(0.0),
        lambda: tin.rasterize(1.0, extent=(5.0, 5.0, 1.0, 1.0)),
        lambda: tin.flow_path(np.nan, 0.0),
    ]:
        with pytest.raises(ValueError):
            call()


def test_locate_kinds(random_points):
    tin = tessaron.Tin.from_points(random_points)
    node = random_points[10, :2]
    tri, kind = tin.locate([node, [-1e6, -1e6], [np.nan, 0.0]])
    assert kind[0] == tessaron.LocationKind.ON_NODE and tri[0] >= 0
    assert kind[1] == tessaron.LocationKind.BEYOND_HULL
    assert tri[2] == -1


def test_profile_contours_flow_and_rasters_follow_the_plane(random_points):
    tin = tessaron.Tin.from_points(random_points)
    prof = tin.profile([[200.0, 200.0], [800.0, 700.0]])
    assert prof.dtype.names == ("distance", "x", "y", "z", "kind")
    assert (np.diff(prof["distance"]) >= 0).all()
    np.testing.assert_allclose(prof["z"], plane(prof["x"], prof["y"]), atol=1e-3)
    assert prof["distance"][-1] == pytest.approx(np.hypot(600.0, 500.0))

    lines = tin.contours(interval=500.0)
    assert lines and all(len(v) >= 2 for _, v, _ in lines)
    for level, v, closed in lines:
        np.testing.assert_allclose(plane(v[:, 0], v[:, 1]), level, atol=1e-3)
        assert not closed
    levels = [lv for lv, _, _ in tin.contours([100.0, -100.0])]
    assert levels == sorted(levels) and set(levels) <= {100.0, -100.0}

    path = tin.flow_path(500.0, 500.0)
    assert path.shape[1] == 3 and len(path) >= 2
    assert (np.diff(path[:, 2]) <= 1e-6).all()

    grid, transform = tin.rasterize(50.0, extent=(100.0, 100.0, 900.0, 900.0))
    assert grid.shape == (16, 16)
    x0, cell, _, y0, _, neg = transform
    xs = x0 + (np.arange(16) + 0.5) * cell
    ys = y0 + (np.arange(16) + 0.5) * neg
    np.testing.assert_allclose(grid, plane(xs[None, :], ys[:, None]), atol=1e-3)
    coarse, _ = tin.rasterize(50.0, extent=(100.0, 100.0, 900.0, 900.0), max_edge=1e-3)
    assert np.isnan(coarse).all()


def test_normals_slope_aspect_of_a_plane(random_points):
    tin = tessaron.Tin.from_points(random_points)
    n = tin.normals()
    expected = np.array([-2.0, 3.0, 1.0]) / np.sqrt(14.0)
    np.testing.assert_allclose(n, np.broadcast_to(expected, n.shape), atol=1e-6)
    np.testing.assert_allclose(tin.slope(), np.degrees(np.arctan(np.sqrt(13.0))), atol=1e-4)
    # Downhill is -grad = (-2, 3): west-north-west.
    np.testing.assert_allclose(tin.aspect(), np.degrees(np.arctan2(-2.0, 3.0)) + 360.0, atol=1e-4)


def test_thiessen_cells_close_around_interior_nodes(random_points):
    tin = tessaron.Tin.from_points(random_points)
    cells = tin.thiessen()
    assert len(cells) == tin.node_count
    hull = set(tin.hull.tolist())
    for node, (corners, closed) in enumerate(cells):
        assert closed == (node not in hull)
        if closed:
            np.testing.assert_array_equal(corners[0], corners[-1])


def test_no_elevation_points_lie_outside(random_points):
    pts = random_points.copy()
    pts[5, 2] = -9999.0
    tin = tessaron.Tin.from_points(pts, no_elevation=-9999.0)
    assert np.isnan(tin.points[5, 2])
    assert tin.outside.any()
    assert np.isnan(tin.interpolate(pts[5:6, :2]))[0]


def test_long_queries_release_the_gil(random_points):
    tin = tessaron.Tin.from_points(random_points)
    q = np.random.default_rng(2).uniform(0.0, 1000.0, size=(1000000, 2))
    worker = threading.Thread(target=tin.interpolate, args=(q,))
    ticks = 0
    worker.start()
    while worker.is_alive():
        ticks += 1  # runs only while the query does not hold the GIL
    worker.join()
    assert ticks > 100


def test_queries_run_in_parallel_threads(random_points):
    tins = [tessaron.Tin.from_points(random_points) for _ in range(2)]
    q = np.random.default_rng(1).uniform(0.0, 1000.0, size=(200000, 2))
    expected = tins[0].interpolate(q)
    results = [None, None]
    inside = threading.Barrier(2)

    def work(i):
        inside.wait()
        results[i] = tins[i].interpolate(q)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        np.testing.assert_array_equal(r, expected)
    # One Tin shared by two threads: the calls take turns, the answers stay right.
    shared = [None, None]

    def share(i):
        shared[i] = tins[0].interpolate(q[:20000])

    threads = [threading.Thread(target=share, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in shared:
        np.testing.assert_array_equal(r, expected[:20000])


@pytest.mark.parametrize("constrained", [False, True])
def test_breaklines_follow_the_line_and_keep_the_plane(random_points, workdir, constrained):
    tin = tessaron.Tin.from_points(random_points)
    tin.constrained = constrained
    line = np.array([[100.5, 100.5, np.nan], [500.25, 700.75, np.nan], [900.5, 200.5, np.nan]])
    added = tin.add_breakline(line, breaks=True, tag=7)
    assert added >= (0 if constrained else 1)
    # The line's pieces are edges: the profile along it crosses no side.
    kinds = tin.profile(line[:, :2])["kind"]
    assert not np.any(kinds == 1)
    q = np.array([[300.0, 300.0], [650.0, 450.0]])
    np.testing.assert_allclose(tin.interpolate(q), plane(q[:, 0], q[:, 1]), atol=1e-3)
    path = os.path.join(workdir, "lined")
    tin.save(path)
    assert tessaron.Tin.open(path).constrained == constrained
    with pytest.raises(ValueError):
        tin.add_breakline(np.array([[1.0, 2.0, 3.0]]))
    with pytest.raises(tessaron.TinError):
        tin.add_breakline(np.array([[10.0, 10.0, np.nan], [5000.0, 10.0, np.nan]]))
