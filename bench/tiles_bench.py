"""Throughput of the tiled DEM on a Dask LocalCluster, beside one machine's
tin build + tin rasterize.

    PYTHONPATH=build/python/package /usr/bin/python3 bench/tiles_bench.py \
        --tin build/tools/tin/tin [--points 100e6] [--single 16e6] [--workers 1,4,all]

First (while no cluster has run, so that the peak memory of the tool's
runs is theirs alone) --single points written to a LAS file, made into a
DEM by tin build + tin rasterize. Part 1: a DEM of --points points generated tile by tile from a deterministic
terrain (about one point per square unit, cell 2), on LocalClusters of each
worker count: seconds, points per second, the peak resident memory of the
busiest worker. Part 2: the LAS file made into a DEM by the tiled pipeline on the
largest worker count; the two DEMs are compared cell by cell. Not a test: run it by hand, on a quiet machine.
"""

import argparse
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

from tessaron import tiles


def write_las(path, pts, scale=0.001):
    import struct
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    rec = np.zeros(len(pts), dtype=[("xyz", "<i4", 3), ("intensity", "<u2"), ("bits", "u1"), ("cls", "u1"),
                                    ("angle", "i1"), ("user", "u1"), ("source", "<u2")])
    rec["xyz"] = np.round((pts - lo) / scale)
    rec["bits"] = 1 | (1 << 3)
    rec["cls"] = 2
    header = struct.pack("<4sHH16sBB32s32sHHHIIBHI5I3d3d6d", b"LASF", 0, 0, b"", 1, 2, b"", b"tiles_bench",
                         1, 2026, 227, 227, 0, 0, 20, len(pts), len(pts), 0, 0, 0, 0, scale, scale, scale,
                         lo[0], lo[1], lo[2], hi[0], lo[0], hi[1], lo[1], hi[2], lo[2])
    with open(path, "wb") as f:
        f.write(header)
        rec.tofile(f)


def cluster(workers):
    from distributed import Client, LocalCluster
    c = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                     memory_limit=0)
    return c, Client(c)


def tiled(p, out, workers):
    c, client = cluster(workers)
    try:
        start = time.perf_counter()
        report = tiles.rasterize(p, out, client=client)
        return time.perf_counter() - start, report
    finally:
        client.close()
        c.close()


def child_peak():
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--points", type=float, default=100e6)
    ap.add_argument("--single", type=float, default=16e6)
    ap.add_argument("--workers", default="1,4,all")
    ap.add_argument("--tin", help="the tin tool, for the single-machine run")
    ap.add_argument("--dir", help="scratch directory (default: a temporary one)")
    args = ap.parse_args()
    counts = [os.cpu_count() if w == "all" else int(w) for w in args.workers.split(",")]
    scratch = args.dir or tempfile.mkdtemp(prefix="tiles_bench_")
    os.makedirs(scratch, exist_ok=True)
    print("machine: %d cores, load %.1f" % (os.cpu_count(), os.getloadavg()[0]))

    single_run = args.tin and args.single > 0
    if single_run:
        m = int(args.single)
        small_side = math.sqrt(m)
        small = tiles.terrain((0.0, 0.0, small_side, small_side), m, block=250.0)
        pts = small.fn(small.extent)
        las = os.path.join(scratch, "points.las")
        write_las(las, pts)
        del pts
        extent = "0,0,%r,%r" % (small_side, small_side)
        tin_dir = os.path.join(scratch, "single.tin")
        print("part 2, one machine: %d points from one LAS file" % small.count)
        start = time.perf_counter()
        subprocess.run([args.tin, "build", las, "-o", tin_dir, "-q"], check=True)
        built = time.perf_counter()
        build_peak = child_peak()
        single = os.path.join(scratch, "single.tif")
        subprocess.run([args.tin, "rasterize", tin_dir, "-o", single, "--cell", "2", "--extent", extent, "-q"],
                       check=True)
        done = time.perf_counter()
        print("  tin build %.1f s + tin rasterize %.1f s = %.1f s (%.0f points/s), peak %.0f MB"
              % (built - start, done - built, done - start, small.count / (done - start),
                 max(build_peak, child_peak()) / 2**20))
    n = int(args.points)
    side = math.sqrt(n)
    src = tiles.terrain((0.0, 0.0, side, side), n, block=250.0)
    p = tiles.plan(src, 2.0, tile=1000.0)
    print("part 1: %d points, %d tiles of 500 x 500 cells, halo %.1f" % (src.count, len(p.tiles), p.halo))
    print("%8s %10s %14s %18s" % ("workers", "seconds", "points/s", "peak MB/worker"))
    for w in counts:
        out = os.path.join(scratch, "dem_%d.vrt" % w)
        seconds, report = tiled(p, out, w)
        peak = max(report.peak_memory.values()) / 2**20
        print("%8d %10.1f %14.0f %18.0f" % (w, seconds, src.count / seconds, peak), flush=True)
        os.remove(out)
        shutil.rmtree(out + ".d")

    if single_run:
        print("part 2, tiled: the same LAS file")
        q = tiles.plan([las], 2.0, extent=(0.0, 0.0, small_side, small_side), tile=1000.0)
        seconds, report = tiled(q, os.path.join(scratch, "tiled.tif"), counts[-1])
        print("  tiled on %d workers: %.1f s (%.0f points/s), peak %.0f MB per worker"
              % (counts[-1], seconds, small.count / seconds, max(report.peak_memory.values()) / 2**20))
        from osgeo import gdal
        a = gdal.Open(single).ReadAsArray()
        b = gdal.Open(os.path.join(scratch, "tiled.tif")).ReadAsArray()
        same = a.shape == b.shape and bool(np.array_equal(a, b, equal_nan=True))
        print("  the two DEMs are %s" % ("identical" if same else "DIFFERENT"))
    if not args.dir:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
