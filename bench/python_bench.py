"""Times the Python module on 1M points beside scipy (when installed).

    PYTHONPATH=build/python/package /usr/bin/python3 bench/python_bench.py [N]

Prints the build and query times of tessaron and, on the same arrays,
scipy.spatial.Delaunay + LinearNDInterpolator, and the largest difference
between the two interpolations where both answer.
"""

import sys
import time

import numpy as np

import tessaron


def timed(f, repeat=1):
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = f()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return result, best


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rng = np.random.default_rng(42)
    xy = rng.uniform(0.0, 10000.0, size=(n, 2))
    z = (np.sin(xy[:, 0] / 700.0) * 80.0 + np.cos(xy[:, 1] / 500.0) * 40.0).astype(np.float32).astype(np.float64)
    q = rng.uniform(0.0, 10000.0, size=(n, 2))

    xyz = np.column_stack([xy, z])
    tin, t_build = timed(lambda: tessaron.Tin.from_points(xyz), repeat=3)
    ours, t_query = timed(lambda: tin.interpolate(q), repeat=3)
    _, t_query1 = timed(lambda: tin.interpolate(q, threads=1), repeat=3)
    print(f"tessaron  from_points {n} points: {t_build:.3f} s; interpolate {n} points: {t_query:.3f} s "
          f"(one thread {t_query1:.3f} s); best of 3")
    if len(sys.argv) > 2 and sys.argv[2] == "--no-scipy":
        return

    try:
        from scipy.interpolate import LinearNDInterpolator
        from scipy.spatial import Delaunay
    except ImportError:
        print("scipy not installed: no comparison")
        return
    dt, t_dt = timed(lambda: Delaunay(xy))
    f, t_f = timed(lambda: LinearNDInterpolator(dt, z))
    theirs, t_theirs = timed(lambda: f(q))
    print(f"scipy     Delaunay: {t_dt:.3f} s; LinearNDInterpolator set-up {t_f:.3f} s, {n} points: {t_theirs:.3f} s")
    both = ~np.isnan(ours) & ~np.isnan(theirs)
    print(f"largest difference where both answer ({both.sum()} points): {np.abs(ours[both] - theirs[both]).max():.3g}")
    print(f"build: {t_dt / t_build:.2f}x scipy; queries: {t_theirs / t_query:.2f}x scipy")


if __name__ == "__main__":
    main()
