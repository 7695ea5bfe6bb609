#!/usr/bin/env bash
# Seed corpora for the fuzz targets, generated from TINs the tool builds.
#
# Usage: fuzz/make_seeds.sh TIN_TOOL OUT_DIR
# Writes OUT_DIR/open_tin (packed TIN directories, see pack_tin.py) and
# OUT_DIR/point_reader (the point files the TINs were built from, and a few
# spellings of the format). Deterministic: the same tool gives the same seeds.
set -euo pipefail
tool=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/open_tin" "$out/point_reader"

# name, then an awk program printing "x y z" lines (srand fixed per set).
points() {
  awk -v seed="$2" "BEGIN { srand(seed); $3 }" > "$work/$1.xyz"
}
points random20 1 'for (i = 0; i < 20; i++) printf "%.4f %.4f %.3f\n", rand() * 100, rand() * 100, rand() * 10'
points random200 2 'for (i = 0; i < 200; i++) printf "%.4f %.4f %.3f\n", rand() * 100, rand() * 100, rand() * 10'
points grid 3 'for (j = 0; j < 12; j++) for (i = 0; i < 12; i++) printf "%d %d %d\n", i, j, (i * j) % 7'
points utm 4 'for (i = 0; i < 150; i++) printf "%.3f %.3f %.2f\n", 612000 + rand() * 500, 5800000 + rand() * 500, 300 + rand() * 40'
points collinear 5 'for (i = 0; i < 30; i++) printf "%d %d 1\n", i, 2 * i; print "5 -3 2"'
points pit 6 'for (j = 0; j < 9; j++) for (i = 0; i < 9; i++) printf "%d %d %d\n", i, j, (i - 4) * (i - 4) + (j - 4) * (j - 4)'
points nodata 7 'for (i = 0; i < 100; i++) printf "%.3f %.3f %s\n", rand() * 50, rand() * 50, (i % 9 == 0) ? "-9999" : sprintf("%.2f", rand() * 5)'
points tiny 8 'for (i = 0; i < 40; i++) printf "%.15g %.15g %.2f\n", rand() * 1e-6, rand() * 1e-6, rand()'

for f in "$work"/*.xyz; do
  name=$(basename "$f" .xyz)
  extra=()
  [ "$name" = nodata ] && extra=(--no-elevation -9999)
  "$tool" build -q "$f" -o "$work/$name.tin" "${extra[@]}" > /dev/null
  python3 "$here/pack_tin.py" "$out/open_tin/$name" "$work/$name.tin"
  cp "$f" "$out/point_reader/$name.xyz"
done
# The demo's TIN, small.
"$tool" demo -q -n 500 "$work/demo" > /dev/null
for d in "$work"/demo/*/; do
  [ -f "$d/tdenv9.adf" ] && python3 "$here/pack_tin.py" "$out/open_tin/demo" "$d"
done

# Spellings of the point format: header, comments, separators, CRLF, BOM.
printf 'x,y,z\n1,2,3\n4,5,6\n7,8.5,9e1\n' > "$out/point_reader/header_commas.csv"
printf '# survey\r\nEasting;Northing;Height;Code\r\n10;20;30;A\r\n11;21;31;B # kerb\r\n' > "$out/point_reader/crlf_code.txt"
printf '\xef\xbb\xbf1\t2\t3\n\n  4   5   6  \n' > "$out/point_reader/bom_tabs.xyz"
printf 'id x y z\n1 0 0 1\n2 1 0 nan\n' > "$out/point_reader/bad_value.txt"
