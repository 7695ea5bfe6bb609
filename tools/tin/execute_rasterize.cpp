// tin rasterize: the surface on a grid, written through GDAL (a GeoTIFF DEM
// by default), georeferenced and in the TIN's coordinate system.
#include <optional>
#include <ostream>
#include <span>

#include "cli.h"
#include "commands.h"
#include "geojson_writer.h"
#include "crs.h"
#include "raster_writer.h"
#include "rasterize_tin.h"
#include "report.h"
#include "tin_engine.h"

namespace tin {

// Settles the driver and the grid, samples the surface with RasterizeTin and then finishes the
// file in one of two ways. Rows that qualify go to a RasterStream through the rowsReady callback
// during sampling; everything else is written by WriteRaster from the complete array. The flag
// streaming carries that choice from the setup, through the callback, to the final branch.
int Execute(const RasterizeRequest& request, const Context& ctx) {
  return RunReported(ctx, request.dir, [&] {
    Stopwatch clock;
    RasterWriteOptions write;
    write.format = request.format;
    write.cog = request.cog;
    write.compression = request.compression;
    write.bandDescription = request.value == "slope"    ? "slope (degrees)"
                            : request.value == "aspect" ? "aspect (degrees clockwise from north)"
                            : request.value == "hillshade" ? "hillshade"
                                                           : "elevation";
    // A format the output cannot have is refused before the work.
    const std::string driver = RasterDriverFor(request.output, write);
    tessaron::Tin tin = OpenTinDirectory(request.dir, OpenPurpose::Query);
    Tessaron* engine = &tin.engine();
    const Crs crs = ReadTinCrs(request.dir);
    const TinSummary s = Summarize(tin);
    if (s.triangles < 1) throw Error(request.dir + ": the TIN has no triangles to rasterize");
    // Ordered xmin, ymin, xmax, ymax, as GridForBox takes them below; a requested extent replaces
    // the TIN's own entirely.
    const auto box = request.extent ? *request.extent
                                    : std::array<double, 4>{s.extent.xmin, s.extent.ymin, s.extent.xmax, s.extent.ymax};
    const RasterGeometry grid =
        AtPlace(request.output, [&] { return GridForBox(box[0], box[1], box[2], box[3], request.cell); });

    RasterizeOptions options;
    // The value's name is matched here and for the band description above, and an unmatched name
    // means elevation in both, so a new value needs both places.
    options.value = request.value == "slope"       ? RasterValue::Slope
                    : request.value == "aspect"    ? RasterValue::Aspect
                    : request.value == "hillshade" ? RasterValue::Hillshade
                                                   : RasterValue::Elevation;
    options.maxEdge = request.maxEdge;
    options.shade = request.shade;
    // Has to follow the copy of request.shade, which would otherwise bring back its own mode.
    options.shade.mode = HillshadeMode::Single;
    options.quiet = ctx.quiet;
    options.threads = request.threads;
    options.method = request.method;
    // Plain linear elevations are written while they are sampled.
    std::optional<RasterStream> stream;
    bool streaming = options.value == RasterValue::Elevation && options.method == Linear && !options.maxEdge;
    if (streaming) {
      stream.emplace(request.output, grid, crs, write);
      // Once Advance returns false the flag stays false and later rows skip the stream. The lambda
      // holds references to stream and streaming, so both must outlive the sampling.
      options.rowsReady = [&](std::span<const float> v, int rows) { streaming = streaming && stream->Advance(v, rows); };
    }
    RasterizeStats stats;
    const std::vector<float> values = RasterizeTin(*engine, grid, crs, options, &stats);
    // Counts from the start of the command, so it includes opening the TIN and any rows streamed
    // during sampling; the second figure covers only the finishing.
    const double sampleSeconds = clock.Seconds();
    clock.Restart();
    if (streaming) {
      stream->Commit(values);
    } else {
      // The stream was opened on the same output path, so it is destroyed before WriteRaster
      // begins; if none was made, this does nothing.
      stream.reset();  // a real cell holds the usual nodata value: written afresh with another
      WriteRaster(request.output, grid, values, crs, write);
    }
    ctx.out << "wrote " << request.output << " (" << driver << "): " << grid.columns << " x " << grid.rows
            << " cells of " << JsonNumber(request.cell) << ", " << stats.withValue << " with a value, "
            << request.value << ", sampled in " << FormatSeconds(sampleSeconds) << ", written in "
            << FormatSeconds(clock.Seconds()) << "\n";
    return c_exitSuccess;
  });
}

}  // namespace tin
