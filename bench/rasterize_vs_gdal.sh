#!/usr/bin/env bash
# tin rasterize against gdal_grid -a linear on the same 1M uniform random
# points (wavy terrain over [0, 1000]^2), a 4000 x 4000 GeoTIFF of 0.25 cells,
# uncompressed as gdal_grid writes it (and tin's default DEFLATE beside):
# the times (tin's build included, with the nodes in input order and with
# --spatial-order) and how far the two grids differ where both have a
# value; then tin contour at 100 levels on one thread and on `threads`.
# Needs gdal-bin; the value check needs Debian's python3 with python3-gdal
# and NumPy. The machine may be shared: run it a few times and compare
# medians.
#
#   bench/rasterize_vs_gdal.sh path/to/tin [work-dir] [threads]
set -euo pipefail
tin=${1:?path to the tin executable}
work=${2:-$(mktemp -d)}
threads=${3:-0}
command -v gdal_grid > /dev/null || { echo "gdal_grid not installed (gdal-bin): nothing to compare"; exit 0; }
mkdir -p "$work"
cd "$work"
python=/usr/bin/python3

if [[ ! -f pts.csv ]]; then
  $python - <<'PY'
import math, random
random.seed(42)
with open("pts.csv", "w") as f:
    f.write("x,y,z\n")
    for _ in range(1000000):
        x, y = random.uniform(0, 1000), random.uniform(0, 1000)
        f.write("%.6f,%.6f,%.4f\n" % (x, y, 100 + 10 * math.sin(x / 37) * math.cos(y / 23)))
PY
fi
cat > pts.vrt <<'VRT'
<OGRVRTDataSource>
  <OGRVRTLayer name="pts">
    <SrcDataSource>pts.csv</SrcDataSource>
    <GeometryType>wkbPoint</GeometryType>
    <GeometryField encoding="PointFromColumns" x="x" y="y" z="z"/>
  </OGRVRTLayer>
</OGRVRTDataSource>
VRT

# Wall-clock seconds of a command.
seconds() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null
  t1=$(date +%s%N)
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.2f", d / 1e9 }'
}
rm -rf site site-spatial
t_build=$(seconds "$tin" build pts.csv -o site --quiet --threads "$threads")
t_raster=$(seconds "$tin" rasterize site -o tin.tif --cell 0.25 --extent 0,0,1000,1000 --threads "$threads" \
  --compress none --quiet)
t_deflate=$(seconds "$tin" rasterize site -o tin-deflate.tif --cell 0.25 --extent 0,0,1000,1000 --threads "$threads" \
  --quiet)
t_sbuild=$(seconds "$tin" build pts.csv -o site-spatial --spatial-order --quiet --threads "$threads")
t_sraster=$(seconds "$tin" rasterize site-spatial -o tin-spatial.tif --cell 0.25 --extent 0,0,1000,1000 \
  --threads "$threads" --compress none --quiet)
t_gdal=$(seconds gdal_grid -q -a linear:radius=0:nodata=-9999 -txe 0 1000 -tye 1000 0 -outsize 4000 4000 \
  -ot Float32 -zfield z -l pts pts.vrt gdal.tif)
echo "tin build        $t_build s (threads $threads)"
echo "tin rasterize    $t_raster s (threads $threads; $t_deflate s DEFLATE-compressed)"
echo "  spatial order: build $t_sbuild s, rasterize $t_sraster s"
echo "gdal_grid linear $t_gdal s"
awk -v g="$t_gdal" -v b="$t_build" -v r="$t_raster" -v sb="$t_sbuild" -v sr="$t_sraster" \
  'BEGIN { printf "ratio            %.1f x (tin'"'"'s build included; %.1f x with --spatial-order)\n", g / (b + r), g / (sb + sr) }'

t_c1=$(seconds "$tin" contour site --interval 0.2 -o contours-1.gpkg --threads 1 --quiet)
t_cn=$(seconds "$tin" contour site --interval 0.2 -o contours-n.gpkg --threads "$threads" --quiet)
echo "tin contour      100 levels: $t_c1 s on 1 thread, $t_cn s on $threads"
rm -f contours-1.gpkg contours-n.gpkg

$python - <<'PY' || echo "(no value check: python3-gdal or NumPy missing)"
import numpy as np
from osgeo import gdal
def read(name):
    dataset = gdal.Open(name)  # kept while its band is read
    band = dataset.GetRasterBand(1)
    values = band.ReadAsArray().astype(np.float64)
    nodata = band.GetNoDataValue()
    has = ~np.isnan(values) if nodata is None or np.isnan(nodata) else values != nodata
    return values, has
a, ha = read("tin.tif")
g, hg = read("gdal.tif")
both = ha & hg
d = np.abs(a[both] - g[both])
print("cells with a value in both %d, in one only %d" % (both.sum(), (ha != hg).sum()))
print("largest difference %.3g (relative %.3g; a float's epsilon is %.3g)"
      % (d.max(), (d / np.maximum(np.abs(g[both]), 1)).max(), np.finfo(np.float32).eps))
PY
