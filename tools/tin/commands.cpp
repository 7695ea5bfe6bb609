// The subcommand table, the tool's and each subcommand's help, and the
// translation of arguments into checked requests. Everything a user can get
// wrong on the command line is caught here, before any work starts, and
// leaves with exit code 2.
#include "commands.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>

#include "cli.h"
#include "las_reader.h"
#include "report.h"

#ifndef TIN_VERSION
#error "TIN_VERSION must be defined by the build"
#endif

namespace tin {

namespace {

// One row of the command table. RunTool finds a row by name, lets declare fill a parser, and hands
// the parsed arguments to run.
struct Subcommand {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  std::string_view description;
  // Adds the command's own options to an empty parser; ParserFor adds --help afterwards.
  void (*declare)(ArgParser&);
  // Checks the arguments, fills a request and returns the exit code. It may throw UsageError,
  // which RunTool reports under the command's name.
  int (*run)(const ParsedArgs&, const Context&);
};

// --- argument helpers --------------------------------------------------------

const std::string& Positional(const ParsedArgs& args, std::size_t index, std::string_view what) {
  // index counts from 0 and excludes the command name, which RunTool has already removed. The
  // returned reference points into args and lives as long as it does.
  if (args.Positionals().size() <= index) throw UsageError("missing " + std::string(what));
  return args.Positionals()[index];
}

// Call it with the highest number of positionals the command takes. The message names the first
// one too many, at index count.
void NoMorePositionals(const ParsedArgs& args, std::size_t count) {
  if (args.Positionals().size() > count)
    throw UsageError("unexpected argument '" + args.Positionals()[count] + "'");
}

// The fallback passes through the same test, so it must be positive itself. Several callers check
// Has first because the option is required or has no fixed default; the 1.0 they pass is then not
// used.
double PositiveDouble(const ParsedArgs& args, std::string_view name, double fallback) {
  const double value = args.Double(name, fallback);
  if (!(value > 0.0)) throw UsageError("--" + std::string(name) + " must be positive");
  return value;
}

// The library keeps the Z factor as a float: a value it cannot hold (beyond
// the float range, or so small it would be stored as 0 or lose its digits)
// is refused here, with the range, rather than changed on the way.
std::optional<double> OptionalZFactor(const ParsedArgs& args) {
  // An absent option stays nullopt rather than becoming 1, so a query can tell "use the TIN's
  // factor" from a factor given on the command line. RunBuild supplies the 1 itself.
  auto value = args.Double("z-factor");
  if (!value) return value;
  if (!(*value > 0.0)) throw UsageError("--z-factor must be positive");
  // Compared after rounding to float (the printed bounds round to them); a
  // double far beyond the float range is not converted at all.
  const float stored = *value < 1e39 ? static_cast<float>(*value) : std::numeric_limits<float>::infinity();
  // min() is the smallest normal float, about 1.18e-38, so 1e-40 is refused although a float could
  // hold it with fewer digits. 1e39 became infinity above and fails the upper bound.
  if (!(stored >= std::numeric_limits<float>::min() && stored <= std::numeric_limits<float>::max()))
    throw UsageError("--z-factor must lie between " + FormatNumber(std::numeric_limits<float>::min(), 9) + " and " +
                     FormatNumber(std::numeric_limits<float>::max(), 9) + " (a float holds it), not " +
                     FormatNumber(*value));
  // The caller gets the double as typed; the float served only for the range test.
  return value;
}

// The range is tested on the long long before the cast, so a huge number is refused instead of
// wrapping into a plausible int. The fallback is tested too and must lie within 1 to 16384.
int PixelCount(const ParsedArgs& args, std::string_view name, long long fallback) {
  const long long value = args.Integer(name, fallback);
  if (value < 1 || value > 16384)
    throw UsageError("--" + std::string(name) + " must be between 1 and 16384");
  return static_cast<int>(value);
}

// An empty string stands for a column that was not given. A command that declares no --z-column
// gets an empty z here, since Parse would already have refused the option.
ColumnChoice Columns(const ParsedArgs& args) {
  return {args.Value("x-column").value_or(""), args.Value("y-column").value_or(""),
          args.Value("z-column").value_or("")};
}

// Declaring does not enforce anything: "required" in the help text is made true by the
// Required("output") call in each Run function that uses this.
void DeclareVectorOutput(ArgParser& p) {
  p.Option("output", 'o', "FILE", "file to write (required): .gpkg, .shp, .geojson, ...");
  p.Option("format", '\0', "DRIVER", "OGR format instead of the one the extension implies");
}
void DeclareQuiet(ArgParser& p) { p.Flag("quiet", 'q', "no progress bar"); }

void DeclareMethod(ArgParser& p) {
  p.Option("method", 'm', "KIND", "linear (default), natural, nearest, min, max, mean or idw");
}

// Maps the word to the engine's enumerator by exact, case-sensitive comparison, so "Linear" is
// refused. The default "linear" goes through the same table. A new kind needs a row here, and its
// name in the message below and in the help of DeclareMethod.
InterpolationType Method(const ParsedArgs& args) {
  static const struct {
    const char* name;
    InterpolationType type;
  } c_methods[] = {{"linear", Linear},   {"natural", NaturalNeighbor}, {"nearest", Nearest},    {"min", Minimum},
                   {"max", Maximum}, {"mean", ClosestToMean},      {"idw", InverseDistance}};
  const std::string name = args.Value("method").value_or("linear");
  for (const auto& m : c_methods)
    if (name == m.name) return m.type;
  throw UsageError("--method must be linear, natural, nearest, min, max, mean or idw, not '" + name + "'");
}

void DeclareThreads(ArgParser& p) { p.Option("threads", 'j', "N", "threads to use (default 0: all)"); }

// An absent option gives 0, which means all threads and passes the range test. As in PixelCount,
// the test comes before the narrowing to int.
int Threads(const ParsedArgs& args) {
  const long long value = args.Integer("threads", 0);
  if (value < 0 || value > 4096) throw UsageError("--threads must be between 0 (all) and 4096");
  return static_cast<int>(value);
}
void DeclareHelp(ArgParser& p) { p.Flag("help", 'h', "show this help"); }
// withZ is false for interpolate, whose points bring only x and y because the elevation is what it
// computes.
void DeclareColumns(ArgParser& p, bool withZ) {
  p.Option("x-column", '\0', "COL", "column of x: header name or 1-based index");
  p.Option("y-column", '\0', "COL", "column of y: header name or 1-based index");
  if (withZ) p.Option("z-column", '\0', "COL", "column of z: header name or 1-based index");
}

// What build and add take from LAS files and vector layers.
void DeclareSourceFilters(ArgParser& p) {
  p.Option("classes", '\0', "C,C,...", "LAS: keep only these classes (e.g. 2,9)");
  p.Flag("last-return", '\0', "LAS: keep only the last return of each pulse");
  p.Option("z-field", '\0', "NAME", "vector layer: the attribute holding the elevation (default: Z)");
}

// The options build and add share: columns, no-elevation value, the
// reproject flag and the source filters.
void ParsePointSource(const ParsedArgs& args, BuildInputOptions& input) {
  // Fills the fields that build and add have in common. Both commands must declare every option
  // read here, --reproject included; each declares that one itself because the help text differs.
  // An option left undeclared would look absent here and be refused by Parse.
  const ColumnChoice columns = Columns(args);
  input.xColumn = columns.x;
  input.yColumn = columns.y;
  input.zColumn = columns.z;
  // Stays nullopt when not given, so no z value, 0 included, is taken as "no elevation" by
  // default.
  input.noElevation = args.Double("no-elevation");
  input.reproject = args.Has("reproject");
  if (auto list = args.Value("classes")) {
    // ParseLasClasses reports bad text with Error, which RunTool does not catch. Turning it into
    // UsageError gives this mistake the same message form and exit code 2 as other bad option
    // values.
    try {
      input.classes = ParseLasClasses(*list);
    } catch (const Error&) {
      throw UsageError("invalid value for --classes (class numbers 0..255, e.g. 2,9): '" + *list + "'");
    }
  }
  input.lastReturnOnly = args.Has("last-return");
  input.zField = args.Value("z-field").value_or("");
}

// --- build -------------------------------------------------------------------

void DeclareLineFields(ArgParser& p) {
  p.Option("breaks-field", '\0', "NAME", "the line attribute saying a line breaks the surface (default breaks)");
  p.Option("tag-field", '\0', "NAME", "the line attribute giving a line's tag (default tag)");
}

// Starts from the defaults that LineFields carries and replaces a name only if its option was
// given. haveLines tells whether --breaklines was given.
LineFields LineFieldsOf(const ParsedArgs& args, bool haveLines) {
  LineFields fields;
  if (const auto b = args.Value("breaks-field")) fields.breaks = *b;
  if (const auto t = args.Value("tag-field")) fields.tag = *t;
  // Without breaklines these names would have no effect, so giving them is reported instead of
  // being ignored.
  if (!haveLines && (args.Has("breaks-field") || args.Has("tag-field")))
    throw UsageError("--breaks-field and --tag-field need --breaklines");
  // Catches an explicitly empty name such as "--tag-field=", which Parse accepts as a value.
  if (fields.breaks.empty() || fields.tag.empty()) throw UsageError("--breaks-field and --tag-field need a name");
  return fields;
}

// The checks that tie options together, such as --constrained needing --breaklines, cannot be
// expressed in a declaration; RunBuild makes them after parsing.
void DeclareBuild(ArgParser& p) {
  p.Option("output", 'o', "DIR", "the TIN directory to write (required)");
  p.Option("z-factor", 'z', "F", "Z factor stored with the TIN (default 1)");
  p.Option("no-elevation", '\0', "V", "a z equal to V means \"no elevation\"");
  p.Flag("spatial-order", '\0', "number the nodes along a Hilbert curve (faster queries)");
  p.Option("breaklines", 'b', "LINES", "GeoJSON breaklines the TIN must follow");
  p.Flag("constrained", '\0', "insert the breaklines constrained (default: conforming)");
  DeclareLineFields(p);
  DeclareThreads(p);
  DeclareColumns(p, true);
  p.Option("crs", '\0', "CRS", "coordinate system: EPSG:n, WKT or PROJJSON (default: the input's)");
  p.Flag("reproject", '\0', "move input in another coordinate system into --crs");
  DeclareSourceFilters(p);
  DeclareQuiet(p);
}

// Fills the request from the arguments and leaves the work to the Execute overload for its type. A
// missing POINTS is reported before surplus arguments or a missing --output, since the checks run
// in that order.
int RunBuild(const ParsedArgs& args, const Context& ctx) {
  BuildRequest request;
  request.points = Positional(args, 0, "POINTS");
  NoMorePositionals(args, 1);
  request.output = args.Required("output");
  // The new TIN always gets a definite factor, unlike the queries, which pass an absent one on.
  request.zFactor = OptionalZFactor(args).value_or(1.0);
  ParsePointSource(args, request.input);
  request.input.crs = args.Value("crs").value_or("");
  // --crs is the target of the move, so without it there is nothing to reproject into. This must
  // follow the assignment of crs above.
  if (request.input.reproject && request.input.crs.empty()) throw UsageError("--reproject needs --crs");
  request.spatialOrder = args.Has("spatial-order");
  request.breaklines = args.Value("breaklines").value_or("");
  request.constrained = args.Has("constrained");
  // The flag only chooses how breaklines are inserted, so alone it points to a forgotten option
  // and is refused.
  if (request.constrained && request.breaklines.empty()) throw UsageError("--constrained needs --breaklines");
  request.lineFields = LineFieldsOf(args, !request.breaklines.empty());
  request.threads = Threads(args);
  return Execute(request, ctx);
}

// --- add ---------------------------------------------------------------------

void DeclareAdd(ArgParser& p) {
  // There is no --crs and no --constrained here: both were settled when the TIN was built, and the
  // insertion follows the stored TIN.
  p.Option("no-elevation", '\0', "V", "a z equal to V means \"no elevation\"");
  p.Option("breaklines", 'b', "LINES", "GeoJSON breaklines to insert after the points");
  DeclareLineFields(p);
  DeclareColumns(p, true);
  p.Flag("reproject", '\0', "move input in another coordinate system into the TIN's");
  DeclareSourceFilters(p);
  DeclareQuiet(p);
}

int RunAdd(const ParsedArgs& args, const Context& ctx) {
  AddRequest request;
  request.dir = Positional(args, 0, "TIN");
  request.breaklines = args.Value("breaklines").value_or("");
  // POINTS may be left out only when breaklines are given. "add DIR -b lines.geojson" leaves
  // points empty, while "add DIR" alone reaches Positional and fails with "missing POINTS".
  if (args.Positionals().size() > 1 || request.breaklines.empty()) request.points = Positional(args, 1, "POINTS");
  request.lineFields = LineFieldsOf(args, !request.breaklines.empty());
  // Two is the limit in either case: the TIN directory and, optionally, the points.
  NoMorePositionals(args, 2);
  ParsePointSource(args, request.input);
  return Execute(request, ctx);
}

// --- info --------------------------------------------------------------------

void DeclareInfo(ArgParser& p) { p.Flag("json", '\0', "write a JSON object instead of text"); }

// Execute is overloaded on the request type, so the type declared here decides which operation
// runs.
int RunInfo(const ParsedArgs& args, const Context& ctx) {
  InfoRequest request;
  request.dir = Positional(args, 0, "DIR");
  NoMorePositionals(args, 1);
  request.json = args.Has("json");
  return Execute(request, ctx);
}

// --- interpolate -------------------------------------------------------------

void DeclareInterpolate(ArgParser& p) {
  // Not marked required, unlike the commands that write layers or rasters: without it the result
  // goes to standard output.
  p.Option("output", 'o', "FILE", "write to FILE instead of standard output");
  DeclareMethod(p);
  p.Option("z-factor", 'z', "F", "Z factor to use instead of the TIN's");
  DeclareColumns(p, false);
  DeclareThreads(p);
  DeclareQuiet(p);
}

int RunInterpolate(const ParsedArgs& args, const Context& ctx) {
  InterpolateRequest request;
  request.dir = Positional(args, 0, "DIR");
  // Without a second positional, points keeps the request's own default. An explicit "-" is passed
  // on as it is, since Parse treats a lone dash as a positional.
  if (args.Positionals().size() > 1) request.points = args.Positionals()[1];
  NoMorePositionals(args, 2);
  request.output = args.Value("output").value_or("");
  // Left as nullopt when not given, which stands for the factor stored with the TIN.
  request.zFactor = OptionalZFactor(args);
  request.columns = Columns(args);
  request.method = Method(args);
  request.threads = Threads(args);
  return Execute(request, ctx);
}

// --- profile -----------------------------------------------------------------

void DeclareProfile(ArgParser& p) {
  p.Option("output", 'o', "FILE", "write to FILE instead of standard output");
  DeclareMethod(p);
  p.Flag("thin", '\0', "leave out plain edge crossings between places inside the data area");
  p.Option("z-factor", 'z', "F", "Z factor to use instead of the TIN's");
  // --step replaces the profile of edge crossings with evenly spaced samples, so its value is a
  // distance along the line, not a number of points.
  p.Option("step", 's', "D", "sample the surface every D along the line instead");
  DeclareThreads(p);
  DeclareQuiet(p);
}

int RunProfile(const ParsedArgs& args, const Context& ctx) {
  ProfileRequest request;
  request.dir = Positional(args, 0, "DIR");
  // Everything after the directory is a vertex, in the order typed, so there is no upper limit and
  // no NoMorePositionals call. A vertex such as "-5,3" arrives here as a positional because the
  // profile parser has no option with a digit as its letter.
  for (std::size_t i = 1; i < args.Positionals().size(); ++i) {
    auto xy = ParseXY(args.Positionals()[i]);
    if (!xy) throw UsageError("not a point x,y: '" + args.Positionals()[i] + "'");
    request.vertices.push_back(*xy);
  }
  // One point has no length to follow. With "DIR 0,0" the vector holds one entry and the command
  // is refused.
  if (request.vertices.size() < 2) throw UsageError("a profile needs at least two points x,y");
  request.output = args.Value("output").value_or("");
  request.method = Method(args);
  request.thin = args.Has("thin");
  request.zFactor = OptionalZFactor(args);
  // step is set only on request, because its presence selects sampling instead of edge crossings.
  // The Has test means the 1.0 is not used.
  if (args.Has("step")) request.step = PositiveDouble(args, "step", 1.0);
  request.threads = Threads(args);
  return Execute(request, ctx);
}

// --- contour -----------------------------------------------------------------

void DeclareContour(ArgParser& p) {
  p.Option("interval", 'i', "I", "contour interval (positive)");
  // Shifts the whole series: with interval 10 and base 2 the levels are ..., -8, 2, 12, 22, and so
  // on.
  p.Option("base", 'b', "B", "a level that the interval steps from (default 0)");
  p.Option("levels", 'l', "A,B,...", "explicit levels instead of an interval");
  p.Option("box", '\0', "XMIN,YMIN,XMAX,YMAX", "contour only inside this box");
  DeclareVectorOutput(p);
  DeclareThreads(p);
  DeclareQuiet(p);
}

// Takes levels in one of two ways, an explicit list or an interval with an optional base, and
// fills only the request fields of the way chosen.
int RunContour(const ParsedArgs& args, const Context& ctx) {
  ContourRequest request;
  request.dir = Positional(args, 0, "DIR");
  NoMorePositionals(args, 1);
  request.output = args.Required("output");
  if (args.Has("levels")) {
    // The two ways of giving levels would contradict each other, so mixing them is an error rather
    // than one silently winning.
    if (args.Has("interval") || args.Has("base"))
      throw UsageError("--levels excludes --interval and --base");
    // Has was true above, so Value holds a string here. The copy is kept because the error message
    // quotes it.
    const std::string text = *args.Value("levels");
    auto levels = ParseDoubleList(text);
    if (!levels) throw UsageError("invalid value for --levels: '" + text + "'");
    // std::unique drops only neighbouring duplicates, so the sort must come first: "20,10,20"
    // becomes 10,20,20 and then 10,20. A repeated level would otherwise be requested twice.
    std::sort(levels->begin(), levels->end());
    levels->erase(std::unique(levels->begin(), levels->end()), levels->end());
    request.levels = std::move(*levels);
  } else {
    // Tested separately because PositiveDouble would otherwise fall back to 1.0 and contour at an
    // interval nobody asked for.
    if (!args.Has("interval")) throw UsageError("missing --interval (or --levels)");
    request.interval = PositiveDouble(args, "interval", 1.0);
    request.base = args.Double("base", 0.0);
  }
  request.format = args.Value("format").value_or("");
  if (auto text = args.Value("box")) {
    // ParseBox gives nullopt for bad text, which in the request would mean "no box". The check
    // right after keeps a mistyped box from turning into contours of the whole TIN.
    request.box = ParseBox(*text);
    if (!request.box)
      throw UsageError("invalid value for --box (xmin,ymin,xmax,ymax with min < max): '" +
                       *text + "'");
  }
  request.threads = Threads(args);
  return Execute(request, ctx);
}

// --- thiessen ----------------------------------------------------------------

void DeclareThiessen(ArgParser& p) {
  DeclareVectorOutput(p);
  DeclareQuiet(p);
}

// Has no options of its own beyond the output pair and --quiet; what remains is to pass the
// directory, file and format on.
int RunThiessen(const ParsedArgs& args, const Context& ctx) {
  ThiessenRequest request;
  request.dir = Positional(args, 0, "DIR");
  NoMorePositionals(args, 1);
  request.output = args.Required("output");
  request.format = args.Value("format").value_or("");
  return Execute(request, ctx);
}

// --- flow --------------------------------------------------------------------

void DeclareFlow(ArgParser& p) { DeclareVectorOutput(p); }

int RunFlow(const ParsedArgs& args, const Context& ctx) {
  FlowRequest request;
  request.dir = Positional(args, 0, "DIR");
  // Both references point into args, which outlives this function's work, and are kept as text so
  // that the messages below can quote what was typed.
  const std::string& x = Positional(args, 1, "X");
  const std::string& y = Positional(args, 2, "Y");
  NoMorePositionals(args, 3);
  // Negative coordinates reach this point because Parse treats "-5" as a positional. Each number
  // must fill its whole argument, so "5,3" given as X is refused.
  auto px = ParseDouble(x), py = ParseDouble(y);
  if (!px) throw UsageError("X is not a number: '" + x + "'");
  if (!py) throw UsageError("Y is not a number: '" + y + "'");
  request.x = *px;
  request.y = *py;
  request.output = args.Required("output");
  request.format = args.Value("format").value_or("");
  return Execute(request, ctx);
}

// --- render ------------------------------------------------------------------

void DeclareRender(ArgParser& p) {
  p.Option("output", 'o', "FILE", "PNG file to write (required)");
  p.Option("width", 'W', "PIXELS", "image width (default 1200)");
  // The letter is a capital because DeclareHelp uses 'h'. FindShort returns the first match and
  // --help is declared last, so an 'h' here would take -h away from the help.
  p.Option("height", 'H', "PIXELS", "image height (default: keeps the TIN's aspect)");
  // Unlike contour's interval, this one may be 0, which turns the contour lines off.
  p.Option("interval", 'i', "I", "contour interval (default: from the range; 0: none)");
  p.Flag("edges", '\0', "draw the triangle edges (small TINs)");
  DeclareMethod(p);
  p.Option("hillshade", '\0', "single|multi", "one light or the multidirectional mix (default single)");
  p.Option("azimuth", '\0', "DEG", "azimuth of the single light (default 315)");
  p.Option("altitude", '\0', "DEG", "altitude of the light (default 45)");
  p.Option("exaggeration", '\0', "F", "vertical exaggeration of the shading (default 1)");
  DeclareThreads(p);
  DeclareQuiet(p);
}

// Collects size, contour and shading settings. Values that depend on the TIN, such as the height
// and a suitable interval, are left unset when not given.
int RunRender(const ParsedArgs& args, const Context& ctx) {
  RenderRequest request;
  request.dir = Positional(args, 0, "DIR");
  NoMorePositionals(args, 1);
  request.output = args.Required("output");
  request.width = PixelCount(args, "width", 1200);
  // Set only when given; an unset height stands for keeping the TIN's aspect. The fallback 1 is
  // not used after the Has test.
  if (args.Has("height")) request.height = PixelCount(args, "height", 1);
  // Three cases: absent leaves the interval unset so that it is chosen from the range, 0 asks for
  // no lines, and a positive number is used as given. PositiveDouble would not do because it
  // refuses 0.
  if (auto interval = args.Double("interval")) {
    if (*interval < 0.0) throw UsageError("--interval must not be negative");
    request.interval = *interval;
  }
  request.edges = args.Has("edges");
  request.method = Method(args);
  // The default goes through the same comparison as a typed value, and anything but the two exact
  // words is an error.
  const std::string mode = args.Value("hillshade").value_or("single");
  if (mode == "multi") request.shade.mode = HillshadeMode::Multidirectional;
  else if (mode == "single") request.shade.mode = HillshadeMode::Single;
  else throw UsageError("--hillshade must be 'multi' or 'single', not '" + mode + "'");
  // Needs only to be a finite number: no range is imposed on the azimuth, in contrast to the
  // altitude below.
  request.shade.azimuthDegrees = args.Double("azimuth", 315.0);
  request.shade.altitudeDegrees = args.Double("altitude", 45.0);
  // 90, a light straight overhead, is allowed; 0, a light on the horizon, is not.
  if (!(request.shade.altitudeDegrees > 0.0 && request.shade.altitudeDegrees <= 90.0))
    throw UsageError("--altitude must be in (0, 90]");
  request.shade.zExaggeration = PositiveDouble(args, "exaggeration", 1.0);
  request.threads = Threads(args);
  return Execute(request, ctx);
}

// --- rasterize ---------------------------------------------------------------

void DeclareRasterize(ArgParser& p) {
  p.Option("output", 'o', "FILE", "raster to write (required): .tif, .asc, ...");
  // Declared with the other options and made compulsory in RunRasterize.
  p.Option("cell", 'c', "SIZE", "cell size in the TIN's units (required)");
  p.Option("extent", '\0', "XMIN,YMIN,XMAX,YMAX", "area to cover (default: the TIN's extent)");
  DeclareMethod(p);
  p.Option("max-edge", '\0', "LENGTH", "no value in triangles with a longer side");
  p.Option("value", '\0', "KIND", "elevation (default), slope, aspect or hillshade");
  p.Option("azimuth", '\0', "DEG", "hillshade: azimuth of the light (default 315)");
  p.Option("altitude", '\0', "DEG", "hillshade: altitude of the light (default 45)");
  p.Flag("cog", '\0', "write a Cloud Optimized GeoTIFF");
  p.Option("compress", '\0', "KIND", "GeoTIFF compression: deflate (default), zstd, lzw or none");
  p.Option("format", '\0', "DRIVER", "GDAL format instead of the one the extension implies");
  DeclareThreads(p);
  DeclareQuiet(p);
}

// Checks the words for --value and --compress and the combinations that make no sense, then passes
// the request on. The shading angles are read and checked for every kind of value, so a bad
// --altitude is refused even with --value elevation.
int RunRasterize(const ParsedArgs& args, const Context& ctx) {
  RasterizeRequest request;
  request.dir = Positional(args, 0, "DIR");
  NoMorePositionals(args, 1);
  request.output = args.Required("output");
  // PositiveDouble alone would turn a forgotten --cell into a cell size of 1.0.
  if (!args.Has("cell")) throw UsageError("missing --cell");
  request.cell = PositiveDouble(args, "cell", 1.0);
  if (auto text = args.Value("extent")) {
    // As with contour's --box, bad text and an absent option both look like nullopt, so the test
    // has to stay inside this branch.
    request.extent = ParseBox(*text);
    if (!request.extent)
      throw UsageError("invalid value for --extent (xmin,ymin,xmax,ymax with min < max): '" + *text + "'");
  }
  request.method = Method(args);
  // Left unset when not given, so no triangle is dropped for the length of its sides.
  if (args.Has("max-edge")) request.maxEdge = PositiveDouble(args, "max-edge", 1.0);
  // Kept as a word, not an enumerator; the test below limits it to four spellings that Execute can
  // then rely on.
  request.value = args.Value("value").value_or("elevation");
  if (request.value != "elevation" && request.value != "slope" && request.value != "aspect" &&
      request.value != "hillshade")
    throw UsageError("--value must be elevation, slope, aspect or hillshade, not '" + request.value + "'");
  // Needs method and value already set. "--value slope --method idw" is refused, while "--value
  // slope --method linear" passes, because the test compares the method and not whether the option
  // was typed.
  if (request.method != Linear && (request.value == "slope" || request.value == "aspect"))
    throw UsageError("--method applies to elevations and hillshade; slope and aspect come from the triangles");
  request.shade.azimuthDegrees = args.Double("azimuth", 315.0);
  request.shade.altitudeDegrees = args.Double("altitude", 45.0);
  if (!(request.shade.altitudeDegrees > 0.0 && request.shade.altitudeDegrees <= 90.0))
    throw UsageError("--altitude must be in (0, 90]");
  request.cog = args.Has("cog");
  // Checked whatever the output format is, so a misspelt kind fails even if the raster is not a
  // GeoTIFF.
  const std::string compress = args.Value("compress").value_or("deflate");
  if (compress == "deflate") request.compression = RasterCompression::Deflate;
  else if (compress == "zstd") request.compression = RasterCompression::Zstd;
  else if (compress == "lzw") request.compression = RasterCompression::Lzw;
  else if (compress == "none") request.compression = RasterCompression::None;
  else throw UsageError("--compress must be deflate, zstd, lzw or none, not '" + compress + "'");
  request.format = args.Value("format").value_or("");
  request.threads = Threads(args);
  return Execute(request, ctx);
}

// --- export ------------------------------------------------------------------

void DeclareExport(ArgParser& p) {
  // Two flags rather than one option with a value; RunExport sees to it that exactly one of them
  // is given.
  p.Flag("triangles", '\0', "the triangles, as 3D polygons with slope and aspect");
  p.Flag("nodes", '\0', "the nodes, as 3D points");
  DeclareVectorOutput(p);
}

int RunExport(const ParsedArgs& args, const Context& ctx) {
  ExportRequest request;
  request.dir = Positional(args, 0, "DIR");
  NoMorePositionals(args, 1);
  request.output = args.Required("output");
  // Equal answers mean both flags or neither, so a single comparison refuses both mistakes.
  if (args.Has("triangles") == args.Has("nodes")) throw UsageError("give one of --triangles and --nodes");
  // After the check above, false means that --nodes was given.
  request.triangles = args.Has("triangles");
  request.format = args.Value("format").value_or("");
  return Execute(request, ctx);
}

// --- demo --------------------------------------------------------------------

void DeclareDemo(ArgParser& p) {
  p.Option("points", 'n', "N", "number of synthetic points (default 300000)");
  DeclareQuiet(p);
}

int RunDemo(const ParsedArgs& args, const Context& ctx) {
  DemoRequest request;
  // DIR is optional; without it the request keeps its own default directory.
  if (!args.Positionals().empty()) request.dir = args.Positionals()[0];
  NoMorePositionals(args, 1);
  const long long points = args.Integer("points", 300000);
  // Three is the least number of points BuildTin accepts. The upper bound of 100 million also
  // stays within the int count passed to the builder.
  if (points < 3 || points > 100000000)
    throw UsageError("--points must be between 3 and 100000000");
  // The value is known to be positive here, so the change to an unsigned type keeps it.
  request.points = static_cast<std::uint64_t>(points);
  return Execute(request, ctx);
}

// --- the table ---------------------------------------------------------------

#define VECTOR_OUTPUT_HELP                                                             \
  "\n\nThe format follows the extension (.gpkg GeoPackage, .shp Shapefile, .geojson)\n" \
  "or --format. The TIN's coordinate system is written with the layer; GeoJSON\n"    \
  "is then RFC 7946, reprojected to WGS 84 longitude/latitude. A TIN without a\n"   \
  "coordinate system gives GeoJSON in its own coordinates, which is not RFC 7946."

// Each row follows the field order of Subcommand, and ToolHelp lists the rows in this order. A new
// command needs a row here plus its Declare and Run functions. VECTOR_OUTPUT_HELP is a macro so
// that the compiler can join it to the adjacent literals. "help" and "tiles" have no row because
// RunTool handles them before looking here.
const Subcommand c_subcommands[] = {
    {"build", "POINTS -o DIR [--breaklines LINES [--constrained]] [options]", "build a TIN from points and save it",
     "Reads mass points (x y z per line; spaces, tabs, commas or semicolons between\n"
     "fields; '#' comments; an optional header line naming the columns; '-' for\n"
     "standard input), or a LAS file (1.0 to 1.4, not compressed LAZ), or a point\n"
     "layer of a GIS vector file (GeoPackage, Shapefile, GeoJSON...; FILE:LAYER\n"
     "names a layer), builds the TIN and saves it as a TIN directory (replacing a\n"
     "TIN directory of that name; any other existing directory is refused). The Z\n"
     "factor is kept with the TIN and applied by every query. The coordinate\n"
     "system (--crs, or the input's own) is kept in the directory as crs.wkt. With\n"
     "--spatial-order the nodes are numbered along a Hilbert curve rather than in\n"
     "input order, which makes queries on large TINs faster.\n"
     "Breaklines come as GeoJSON LineString and MultiLineString features in the\n"
     "TIN's coordinates (a position without elevation takes the surface's), or as\n"
     "a line layer with Z of another vector format; \"breaks\": true marks a line\n"
     "as breaking the surface, \"tag\": N gives its tag. Conforming lines add\n"
     "vertices until every piece is a Delaunay edge; constrained lines are forced\n"
     "in as edges.",
     DeclareBuild, RunBuild},
    {"add", "TIN [POINTS] [--breaklines LINES] [options]", "insert points and breaklines into a stored TIN",
     "Reads points as build does (text, LAS or a vector layer) and inserts them one\n"
     "by one into the TIN directory (points beyond the hull extend it; a point on a\n"
     "node merges with it), then the breaklines (GeoJSON, as build reads them;\n"
     "conforming or constrained as the TIN was built), then saves the TIN in place.\n"
     "Input in another\n"
     "coordinate system than the TIN's is refused, or moved into the TIN's with\n"
     "--reproject. All or nothing: on any failure the stored TIN is left as it was.",
     DeclareAdd, RunAdd},
    {"info", "DIR [--json]", "show what a TIN directory holds",
     "Prints the version, counts, extent, elevation range, Z factor, edge counts\n"
     "by type, tags and files of a TIN directory.",
     DeclareInfo, RunInfo},
    {"interpolate", "DIR [POINTS|-] [options]", "elevations at points",
     "Reads x y per line (a file, or standard input) and writes x y z, with 'nan'\n"
     "where the surface has no value. --method natural reads the smooth natural-\n"
     "neighbour (Sibson) surface; nearest, min, max, mean (the elevation closest\n"
     "to their mean) and idw (inverse squared distance) take the natural\n"
     "neighbours' elevations.",
     DeclareInterpolate, RunInterpolate},
    {"profile", "DIR X1,Y1 X2,Y2 ... [options]", "profile along a polyline",
     "Writes the profile along the polyline as CSV: distance along the line, x, y,\n"
     "z, kind of place, inside flags. With --method (as for interpolate) nodes and\n"
     "crossings of surface-breaking edges keep the linear value; --thin leaves out\n"
     "plain edge crossings between places inside the data area. With --step, the\n"
     "surface sampled every D along the line and at its vertices instead:\n"
     "distance, x, y, z.",
     DeclareProfile, RunProfile},
    {"contour", "DIR --interval I [--base B | --levels A,B,...] -o FILE",
     "contour lines as GeoPackage, Shapefile or GeoJSON",
     "Writes the contour lines as LineStrings with their elevation as an attribute;\n"
     "a closed line repeats its first position. With --box the lines are cut at the\n"
     "box." VECTOR_OUTPUT_HELP,
     DeclareContour, RunContour},
    {"thiessen", "DIR -o FILE", "Thiessen polygons of the nodes",
     "Writes the Thiessen polygon of every node. The cell of an interior node is a\n"
     "Polygon; the cell of a node on the hull is unbounded and is written as a\n"
     "LineString through the circumcentres of all its triangles, in order, with\n"
     "the attribute \"hull\" true (so not to Shapefiles, which hold one geometry\n"
     "type)." VECTOR_OUTPUT_HELP,
     DeclareThiessen, RunThiessen},
    {"flow", "DIR X Y -o FILE", "steepest-descent path from a point",
     "Writes the steepest-descent path from (X, Y) as a LineString with the\n"
     "elevation as third coordinate (a Point when the start is a low point)." VECTOR_OUTPUT_HELP, DeclareFlow,
     RunFlow},
    {"render", "DIR -o FILE.png [options]", "picture of the surface as PNG",
     "Draws the surface hillshaded and coloured by elevation, with contour lines\n"
     "over it and, on request, the triangle edges.",
     DeclareRender, RunRender},
    {"rasterize", "DIR -o FILE --cell SIZE [options]", "the surface as a raster (GeoTIFF DEM)",
     "Samples the surface at the centres of a regular grid and writes it as a\n"
     "float32 raster: GeoTIFF (.tif; Cloud Optimized with --cog), ASCII grid (.asc)\n"
     "or any GDAL format by extension or --format, georeferenced, in the TIN's\n"
     "coordinate system. Cells outside the hull or the data area, without\n"
     "elevation, or in triangles with a side longer than --max-edge are nodata.\n"
     "--value slope and aspect (degrees, aspect clockwise from north, downhill)\n"
     "come from the triangles' normals, hillshade (0-255) from the elevations; in\n"
     "a geographic coordinate system their horizontal degrees count as metres on\n"
     "the ellipsoid. --method (as for interpolate) chooses the elevations; kinds\n"
     "other than linear are computed on one thread.",
     DeclareRasterize, RunRasterize},
    {"export", "DIR --triangles|--nodes -o FILE", "the triangles or nodes as a vector layer",
     "Writes the triangles of the data area as 3D polygons (counter-clockwise, with\n"
     "\"triangle\", \"slope\" and \"aspect\" in degrees), or the nodes with\n"
     "elevation as 3D points (with \"node\")." VECTOR_OUTPUT_HELP,
     DeclareExport, RunExport},
    {"demo", "[DIR] [options]", "build and picture a synthetic terrain",
     "Generates a deterministic synthetic terrain (hills, a valley, noise), builds,\n"
     "saves and opens its TIN, and writes its info, contours, a profile and a\n"
     "picture into DIR (default ./tin-demo), with the time of each step.",
     DeclareDemo, RunDemo},
};

// Exact, case-sensitive match, or nullptr for an unknown name. The pointer leads into the constant
// table and stays valid for the whole run.
const Subcommand* Find(std::string_view name) {
  for (const auto& sub : c_subcommands)
    if (sub.name == name) return &sub;
  return nullptr;
}

// Serves both parsing and the help text, so the options listed are the ones accepted. --help comes
// last and therefore closes every option table.
ArgParser ParserFor(const Subcommand& sub) {
  ArgParser parser;
  sub.declare(parser);
  DeclareHelp(parser);
  return parser;
}

// Builds a fresh parser just for its option table; no arguments are parsed.
void SubcommandHelp(const Subcommand& sub, std::ostream& out) {
  out << "Usage: tin " << sub.name << " " << sub.synopsis << "\n\n"
      << sub.description << "\n\nOptions:\n"
      << ParserFor(sub).OptionsHelp();
}

void ToolHelp(std::ostream& out) {
  out << "Usage: tin COMMAND [ARGS] [OPTIONS]\n"
         "Build, store, query and picture triangulated irregular networks.\n\n"
         "Commands:\n";
  for (const auto& sub : c_subcommands) {
    // Pads names to a column of 13. The subtraction is unsigned, so a name longer than 13
    // characters would wrap to a huge count; "interpolate", with 11, leaves two spaces.
    out << "  " << sub.name << std::string(13 - sub.name.size(), ' ') << sub.summary << "\n";
  }
  // Written by hand since tiles is not in the table; its spacing repeats the 13-character column
  // used above.
  out << "  tiles        DEMs of point sets too large for one TIN, tile by tile on a\n"
         "               Dask cluster (tin tiles rasterize --help)\n";
  out << "\nOptions:\n"
         "  -h, --help     show this help\n"
         "      --version  show the version\n\n"
         "Run 'tin COMMAND --help' for the arguments and options of a command.\n"
         "Exit status: 0 success, 1 failure, 2 usage error.\n";
}

}  // namespace

// Takes the arguments without the program name. The words that belong to the tool itself are dealt
// with first, then tiles, then the table. For a table command the order is parse, help, run. The
// result is the process exit code.
int RunTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // Running the tool bare is a usage error with a hint on err, not a request for help, so a script
  // that forgot its command gets exit code 2.
  if (args.empty()) return ReportUsageError(err, "", "missing command");
  const std::string& first = args[0];
  // Only the first argument is tested here. In "tin build --help" the option belongs to build and
  // is found after parsing.
  if (first == "--help" || first == "-h") {
    ToolHelp(out);
    return c_exitSuccess;
  }
  if (first == "--version") {
    out << "tin (Tessaron) " << TIN_VERSION << "\n";
    return c_exitSuccess;
  }
  if (first == "help") {
    // "tin help" alone shows the tool's help, while "tin help contour" shows the same text as "tin
    // contour --help".
    if (args.size() < 2) {
      ToolHelp(out);
      return c_exitSuccess;
    }
    const Subcommand* sub = Find(args[1]);
    if (!sub) return ReportUsageError(err, "", "unknown command '" + args[1] + "'");
    SubcommandHelp(*sub, out);
    return c_exitSuccess;
  }
  // Comes before the table lookup so that "tin --verbose" is reported as an unknown option, not an
  // unknown command. The empty test guards the access to first[0]; an empty argument ends up as an
  // unknown command.
  if (!first.empty() && first[0] == '-') return ReportUsageError(err, "", "unknown option '" + first + "'");
  // tiles receives its arguments unparsed, because its options are not declared in this table. It
  // must be caught before Find, which would not know the name.
  if (first == "tiles") return RunTiles(args.subspan(1), out, err);
  const Subcommand* sub = Find(first);
  if (!sub) return ReportUsageError(err, "", "unknown command '" + first + "'");

  // A view without the command name, so positional index 0 is the command's first own argument.
  const std::span<const std::string> rest = args.subspan(1);
  ParsedArgs parsed;
  try {
    parsed = ParserFor(*sub).Parse(rest);
  } catch (const UsageError& e) {
    return ReportUsageError(err, sub->name, e.what());
  }
  // Tested before run, so "tin build --help" works without POINTS or --output. Parsing has already
  // happened, though, so an unknown option next to --help is still an error.
  if (parsed.Has("help")) {
    SubcommandHelp(*sub, out);
    return c_exitSuccess;
  }
  // Has gives false for a command that declares no --quiet, such as flow, so the lookup needs no
  // special case.
  const Context ctx{out, err, parsed.Has("quiet")};
  // The Run functions throw UsageError for wrong or missing arguments, and it becomes exit code 2
  // here. Other exceptions, such as Error from the work itself, pass through to the caller.
  try {
    return sub->run(parsed, ctx);
  } catch (const UsageError& e) {
    return ReportUsageError(err, sub->name, e.what());
  }
}

}  // namespace tin
