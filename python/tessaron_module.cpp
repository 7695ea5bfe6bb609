// The compiled core of the Python package (tessaron._tessaron, re-exported
// by tessaron/__init__.py): NumPy arrays in, NumPy arrays out, over
// tessaron::Tin.
//
// Conventions of the module (the stubs in tessaron/_tessaron.pyi say the
// same to editors): node and triangle indices are zero-based and -1 means none;
// a missing elevation is NaN; every failure is an exception (TinError for
// what the library refuses, ValueError for arrays of the wrong shape or with
// non-finite values). Long calls release the GIL; a Tin is guarded by its
// own lock, so two Python threads may share one Tin safely (their calls on
// it take turns) and threads with Tins of their own run side by side.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "las_reader.h"
#include "tessaron/tessaron.h"

namespace py = pybind11;

namespace {

// The engine marks a missing elevation with its own nodata number. The array methods swap that for
// this NaN, so that NumPy arithmetic carries the gap along instead of computing with the marker.
constexpr double c_nan = std::numeric_limits<double>::quiet_NaN();

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The library's refusals, carrying its result code.
PyObject* g_tinError = nullptr;

// pybind11 turns this C++ exception into a Python ValueError at the call boundary. Being noreturn,
// it can end a function that returns a value, as in MethodKind, without a dummy return.
[[noreturn]] void ThrowValue(const std::string& what) { throw py::value_error(what); }

// Refuses at the first NaN or infinity in storage order. The index in the message is flat: for (n,
// 2) data, index 5 is the second column of row 2. With n of 0 nothing is read and the check
// passes.
void RequireFinite(const double* v, size_t n, const char* what) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) ThrowValue(std::string(what) + " holds a value that is not finite (at flat index " +
                                         std::to_string(i) + ")");
}

// An (n, k) array of doubles, checked.
DoubleArray Columns(const py::handle& object, py::ssize_t k, const char* what) {
  DoubleArray a;
  try {
    // The result is contiguous, row-major doubles, converted from the object where needed; this is
    // what lets callers index the raw pointer as v[k * i + column]. An object that cannot be
    // converted leaves an empty handle, which the test below catches.
    a = DoubleArray::ensure(object);
  } catch (const py::error_already_set&) {
    a = DoubleArray();
  }
  if (!a) ThrowValue(std::string(what) + " must be an array of numbers");
  // The dimension count is tested first because shape(1) raises on an array with fewer than two
  // dimensions. Zero rows pass, so a caller that needs rows has to check for them itself.
  if (a.ndim() != 2 || a.shape(1) != k)
    ThrowValue(std::string(what) + " must have shape (n, " + std::to_string(k) + ")");
  return a;
}

// The one-dimensional counterpart of Columns. A strided argument such as the slice a[:, 0] is
// copied into contiguous storage here, so data()[i] is its i-th value.
DoubleArray Vector(const py::handle& object, const char* what) {
  DoubleArray a;
  try {
    a = DoubleArray::ensure(object);
  } catch (const py::error_already_set&) {
    a = DoubleArray();
  }
  if (!a || a.ndim() != 1) ThrowValue(std::string(what) + " must be a one-dimensional array of numbers");
  return a;
}

// Leaves non-finite coordinates in, because the callers treat them differently: Locate answers
// them as beyond the hull, ProfileArray refuses them and Interpolate passes them on.
std::vector<DDpoint> PointsXY(const py::handle& xy, const char* what) {
  const DoubleArray a = Columns(xy, 2, what);
  // The pointer looks into a's storage, and a may be a converted copy that nothing else holds, so
  // a has to stay alive until the loop is done.
  const double* v = a.data();
  std::vector<DDpoint> out(static_cast<size_t>(a.shape(0)));
  for (size_t i = 0; i < out.size(); ++i) out[i] = DDpoint{v[2 * i], v[2 * i + 1]};
  return out;
}

// Widening a float to double is exact, so the value Python sees equals the float the engine gave.
double ZOrNan(std::optional<float> z) { return z ? static_cast<double>(*z) : c_nan; }

// A Tin with its lock. Every method that touches the engine holds the lock
// (with the GIL released where the work is long).
struct PyTin {
  // The Tin is moved in. The mutex beside it can be neither copied nor moved, which is why a PyTin
  // is created on the heap and handed over as a unique_ptr.
  explicit PyTin(tessaron::Tin t) : tin(std::move(t)) {}
  tessaron::Tin tin;
  // Not recursive: a method that holds it must not call another one that locks the same Tin. Slope
  // and Aspect therefore call Normals without holding it.
  std::mutex lock;
};

using Guard = std::lock_guard<std::mutex>;

// Accepts one (n, 3) array or three vectors and brings both forms to one vector of engine points,
// checked point by point. The Tin is built only after the whole input has passed, so a bad point
// costs no triangulation.
std::unique_ptr<PyTin> FromPoints(const py::object& xyz, const py::object& x, const py::object& y,
                                  const py::object& z, std::optional<double> noElevation, double zFactor) {
  std::vector<DDDpoint> points;
  // Writes to points[i], so points must have its final size before the first call. A missing
  // elevation skips both tests on pz, so the marker itself may lie beyond the float range, 1e300
  // for instance.
  auto store = [&](size_t i, double px, double py, double pz) {
    // Compared as doubles, before any narrowing, so a marker such as -9999.1 matches although a
    // float cannot hold it exactly.
    const bool missing = noElevation && pz == *noElevation;
    if (!std::isfinite(px) || !std::isfinite(py) || (!missing && !std::isfinite(pz)))
      ThrowValue("point " + std::to_string(i) + " has a coordinate or elevation that is not finite");
    // Converting a double outside the float range is undefined in C++, so a value such as 1e39
    // must be stopped before the cast below; the largest float is about 3.4e38.
    if (!missing && std::fabs(pz) > std::numeric_limits<float>::max())
      ThrowValue("point " + std::to_string(i) + " has an elevation beyond the float range");
    points[i] = DDDpoint{px, py, missing ? -std::numeric_limits<float>::max() : static_cast<float>(pz)};
  };
  if (!xyz.is_none()) {
    if (!x.is_none() || !y.is_none() || !z.is_none()) ThrowValue("give either xyz or x, y and z, not both");
    const DoubleArray a = Columns(xyz, 3, "xyz");
    const double* v = a.data();
    points.resize(static_cast<size_t>(a.shape(0)));
    for (size_t i = 0; i < points.size(); ++i) store(i, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
  } else {
    if (x.is_none() || y.is_none() || z.is_none()) ThrowValue("give xyz, or all of x, y and z");
    const DoubleArray ax = Vector(x, "x"), ay = Vector(y, "y"), az = Vector(z, "z");
    // The loop below runs to the length of x and reads the other two arrays with the same index,
    // so a shorter one would be read past its end.
    if (ax.shape(0) != ay.shape(0) || ax.shape(0) != az.shape(0)) ThrowValue("x, y and z must have the same length");
    points.resize(static_cast<size_t>(ax.shape(0)));
    for (size_t i = 0; i < points.size(); ++i) store(i, ax.data()[i], ay.data()[i], az.data()[i]);
  }
  // The range is tested on the double and the sign again on the float: 1e-50 is positive as a
  // double but becomes 0 as a float, and would flatten every elevation it multiplies.
  if (!(std::isfinite(zFactor) && zFactor > 0.0 && zFactor <= std::numeric_limits<float>::max() &&
        static_cast<float>(zFactor) > 0.0f))
    ThrowValue("z_factor must be a positive number a float can hold");
  tessaron::BuildOptions options;
  options.zFactor = static_cast<float>(zFactor);
  // From here on only C++ data is used, so other Python threads can run during the build. No lock
  // is taken because no other thread can know the new Tin yet.
  py::gil_scoped_release release;
  return std::make_unique<PyTin>(tessaron::Tin::Build(points, options));
}

// Engine nodes count from 1 and rows from 0: node 1 fills v[0] to v[2], node 4 fills v[9] to
// v[11]. The array is a copy, so writing to it in Python does not change the TIN.
py::array_t<double> Points(PyTin& self) {
  Guard g(self.lock);
  Tessaron& e = self.tin.engine();
  const int n = e.m_nodeCount;
  py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(3)});
  double* v = out.mutable_data();
  const float nodata = e.GetNodataValue();
  for (int i = 1; i <= n; ++i) {
    DDpoint p;
    e.GetNodeXY(i, &p);
    const float z = e.GetNodeZ(i);
    v[3 * (i - 1)] = p.x;
    v[3 * (i - 1) + 1] = p.y;
    v[3 * (i - 1) + 2] = z == nodata ? c_nan : static_cast<double>(z);
  }
  return out;
}

// Keeps the engine's corner order and shifts the indices to match the rows of Points: a first
// triangle with nodes 5, 2 and 9 becomes row 0 with 4, 1 and 8.
py::array_t<int32_t> Triangles(PyTin& self) {
  Guard g(self.lock);
  Tessaron& e = self.tin.engine();
  const int m = e.m_triangleCount;
  py::array_t<int32_t> out({static_cast<py::ssize_t>(m), static_cast<py::ssize_t>(3)});
  int32_t* v = out.mutable_data();
  for (int t = 1; t <= m; ++t) {
    TriNodes n;
    e.GetTriangleNodes(t, &n);
    for (int k = 0; k < 3; ++k) v[3 * (t - 1) + k] = n.node[k] - 1;
  }
  return out;
}

// The engine gives triangle 0 across a hull side, so the one subtraction both shifts to zero-based
// indices and turns "none" into -1. Column k is the neighbour across engine side k + 1.
py::array_t<int32_t> Neighbors(PyTin& self) {
  Guard g(self.lock);
  Tessaron& e = self.tin.engine();
  const int m = e.m_triangleCount;
  py::array_t<int32_t> out({static_cast<py::ssize_t>(m), static_cast<py::ssize_t>(3)});
  int32_t* v = out.mutable_data();
  for (int t = 1; t <= m; ++t)
    for (int k = 0; k < 3; ++k) v[3 * (t - 1) + k] = e.GetNeighborEdge(TriangleSide{t, k + 1}).triangle - 1;
  return out;
}

// The hull's nodes in clockwise order, each once.
py::array_t<int32_t> Hull(PyTin& self) {
  // Finds one side without a neighbour, then walks from hull side to hull side until it is back at
  // that one. A TIN without triangles gives an empty array.
  Guard g(self.lock);
  Tessaron& e = self.tin.engine();
  std::vector<int32_t> nodes;
  TriangleSide first{0, 0};
  for (int t = 1; t <= e.m_triangleCount && first.triangle == 0; ++t)
    for (int k = 1; k <= 3; ++k)
      if (e.GetNeighborEdge(TriangleSide{t, k}).triangle == 0) {
        // The break leaves only the inner loop; the outer one stops because first.triangle is no
        // longer 0.
        first = TriangleSide{t, k};
        break;
      }
  if (first.triangle != 0) {
    TriangleSide s = first;
    // With m triangles there are 3m sides in all, so no hull is longer; for 2 triangles the limit
    // is 9. It ends the loop even if the links do not lead back to the first side. The product is
    // a long long so that it cannot overflow an int.
    const long long limit = 3LL * e.m_triangleCount + 3;
    for (long long i = 0; i < limit; ++i) {
      TriNodes n;
      e.GetTriangleNodes(s.triangle, &n);
      // Taking just the end node of a side gives a corner shared by two hull sides once. The test
      // for being back at the start comes after the step, so the first side's node is not added
      // again.
      nodes.push_back(n.node[s.side - 1] - 1);  // side k ends at node k
      s = e.NextCWHullEdge(s);
      if (s.triangle == 0 || s == first) break;
    }
  }
  py::array_t<int32_t> out(static_cast<py::ssize_t>(nodes.size()));
  std::copy(nodes.begin(), nodes.end(), out.mutable_data());
  return out;
}

// Entry t - 1 answers for engine triangle t, so the result lines up with the rows of Triangles and
// can serve as a NumPy mask on them.
py::array_t<bool> Outside(PyTin& self) {
  Guard g(self.lock);
  Tessaron& e = self.tin.engine();
  const int m = e.m_triangleCount;
  py::array_t<bool> out(static_cast<py::ssize_t>(m));
  bool* v = out.mutable_data();
  for (int t = 1; t <= m; ++t) v[t - 1] = e.HasOutsideMask(t);
  return out;
}

// The interpolation kinds by the names the tin tool uses for them.
InterpolationType MethodKind(const std::string& method) {
  // Names must match exactly, case included. The list in the error message is written out by hand,
  // so a new entry here needs adding there too.
  static const std::pair<const char*, InterpolationType> c_methods[] = {
      {"linear", Linear},   {"natural", NaturalNeighbor}, {"nearest", Nearest},      {"min", Minimum},
      {"max", Maximum},     {"mean", ClosestToMean},      {"idw", InverseDistance}};
  for (const auto& [name, kind] : c_methods)
    if (method == name) return kind;
  ThrowValue("method must be one of linear, natural, nearest, min, max, mean, idw; not \"" + method + "\"");
}

// Called for its check; the callers ignore the returned value and pass their own argument on.
int Threads(int threads) {
  if (threads < 0) ThrowValue("threads must be 0 (every core) or a positive count");
  return threads;
}

py::array_t<double> Interpolate(PyTin& self, const py::object& xy, const std::string& method, int threads) {
  const InterpolationType kind = MethodKind(method);
  Threads(threads);
  const std::vector<DDpoint> points = PointsXY(xy, "xy");
  py::array_t<double> out(static_cast<py::ssize_t>(points.size()));
  // Taken while the GIL is still held, since this call goes through the Python object. The plain
  // pointer can then be written to without the GIL.
  double* v = out.mutable_data();
  // The GIL is released before the lock is taken, and as locals are destroyed in reverse order,
  // the lock is dropped before the GIL is taken back. The other way round, this thread could hold
  // the lock and wait for the GIL while a thread in Points holds the GIL and waits for the lock.
  // Other methods that use both keep this order.
  py::gil_scoped_release release;
  Guard g(self.lock);
  const std::vector<float> z = self.tin.InterpolateMany(points, threads, kind);
  for (size_t i = 0; i < points.size(); ++i) v[i] = static_cast<double>(z[i]);
  return out;
}

py::tuple Locate(PyTin& self, const py::object& xy) {
  const std::vector<DDpoint> points = PointsXY(xy, "xy");
  const auto n = static_cast<py::ssize_t>(points.size());
  py::array_t<int32_t> triangles(n);
  py::array_t<int8_t> kinds(n);
  int32_t* t = triangles.mutable_data();
  int8_t* k = kinds.mutable_data();
  {
    py::gil_scoped_release release;
    Guard g(self.lock);
    for (size_t i = 0; i < points.size(); ++i) {
      // A point with a NaN or infinite coordinate is not passed to the engine; it gets the same
      // answer as a point for which Locate returns nothing, triangle -1 and kind BeyondHull.
      const std::optional<tessaron::Location> at =
          std::isfinite(points[i].x) && std::isfinite(points[i].y) ? self.tin.Locate(points[i]) : std::nullopt;
      t[i] = at ? at->triangle - 1 : -1;
      k[i] = at ? static_cast<int8_t>(at->kind) : static_cast<int8_t>(tessaron::LocationKind::BeyondHull);
    }
  }
  return py::make_tuple(triangles, kinds);
}

// Works in two phases: the places are computed without the GIL into a C++ vector, then, with the
// GIL back, copied into a structured array whose dtype is described field by field from Row.
py::array ProfileArray(PyTin& self, const py::object& polyline, const std::string& method, bool thin) {
  const InterpolationType kind = MethodKind(method);
  const std::vector<DDpoint> vertices = PointsXY(polyline, "polyline");
  // Reads the points as one run of doubles, which relies on DDpoint being x followed by y and
  // nothing else. Flat index 5 in the message is then the y of vertex 2.
  RequireFinite(reinterpret_cast<const double*>(vertices.data()), 2 * vertices.size(), "polyline");
  if (vertices.size() < 2) ThrowValue("polyline must have at least two vertices");
  std::vector<tessaron::ProfilePlace> places;
  {
    py::gil_scoped_release release;
    Guard g(self.lock);
    places = self.tin.Profile(vertices, kind, thin);
  }
  // The memory image of one NumPy record. A change to a field must be repeated in the names,
  // formats and offsets below, or Python reads the wrong bytes.
  struct Row {
    double distance, x, y, z;
    int8_t kind;
  };
  py::list names, formats, offsets;
  for (const char* name : {"distance", "x", "y", "z"}) names.append(name), formats.append("<f8");
  names.append("kind"), formats.append("i1");
  for (size_t off : {offsetof(Row, distance), offsetof(Row, x), offsetof(Row, y), offsetof(Row, z),
                     offsetof(Row, kind)})
    offsets.append(off);
  py::dict spec;
  spec["names"] = names;
  spec["formats"] = formats;
  spec["offsets"] = offsets;
  // Four doubles and one byte take 33 bytes, which the usual 8-byte alignment pads to 40. NumPy
  // has to be told the padded size, or it would look for the second row too early.
  spec["itemsize"] = sizeof(Row);
  py::dtype dtype = py::dtype::from_args(spec);
  py::array out(dtype, std::vector<py::ssize_t>{static_cast<py::ssize_t>(places.size())});
  Row* rows = static_cast<Row*>(out.mutable_data());
  // Running length in the xy plane; elevation does not count. Places at (0, 0), (3, 4) and (3, 10)
  // get the distances 0, 5 and 11.
  double distance = 0.0;
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0) distance += std::hypot(places[i].point.x - places[i - 1].point.x, places[i].point.y - places[i - 1].point.y);
    rows[i] = Row{distance, places[i].point.x, places[i].point.y, ZOrNan(places[i].z),
                  static_cast<int8_t>(places[i].kind)};
  }
  return out;
}

// Checks and converts every vertex before the lock is taken, so a line refused with ValueError has
// not touched the TIN.
int AddBreakline(PyTin& self, const py::object& xyz, bool breaks, int tag) {
  const DoubleArray a = Columns(xyz, 3, "xyz");
  const double* v = a.data();
  std::vector<DDDpoint> vertices(static_cast<size_t>(a.shape(0)));
  for (size_t i = 0; i < vertices.size(); ++i) {
    const double x = v[3 * i], y = v[3 * i + 1], z = v[3 * i + 2];
    // x and y must be finite, but z is tested for infinity alone, because a NaN there is a valid
    // request that is handed on as a float NaN.
    if (!std::isfinite(x) || !std::isfinite(y) || std::isinf(z))
      ThrowValue("xyz holds a coordinate that is not finite (row " + std::to_string(i) + ")");
    vertices[i] = DDDpoint{x, y, std::isnan(z) ? std::nanf("") : static_cast<float>(z)};
  }
  if (vertices.size() < 2) ThrowValue("a breakline needs at least two vertices");
  py::gil_scoped_release release;
  Guard g(self.lock);
  return self.tin.InsertBreakline(vertices, {.breaks = breaks, .tag = tag});
}

// Creates a Python object, so it needs the GIL; its callers first gather their results in C++
// vectors and call it after the block that released the GIL. No vertices give an array of shape
// (0, 2).
py::array_t<double> XYArray(std::span<const DDpoint> v) {
  py::array_t<double> a({static_cast<py::ssize_t>(v.size()), static_cast<py::ssize_t>(2)});
  double* d = a.mutable_data();
  for (size_t i = 0; i < v.size(); ++i) d[2 * i] = v[i].x, d[2 * i + 1] = v[i].y;
  return a;
}

py::list Contours(PyTin& self, const py::object& levels, std::optional<double> interval, double base) {
  tessaron::ContourLevels spec;
  // The two sides are equal exactly when both or neither are given. With levels alone it compares
  // false with true and passes; with neither, true with true, and is refused.
  if (levels.is_none() == !interval.has_value()) ThrowValue("give either levels or interval");
  if (interval) {
    if (!std::isfinite(*interval) || *interval <= 0.0) ThrowValue("interval must be a positive finite number");
    if (!std::isfinite(base)) ThrowValue("base must be finite");
    spec.interval = *interval;
    spec.base = base;
  } else {
    const DoubleArray a = Vector(levels, "levels");
    RequireFinite(a.data(), static_cast<size_t>(a.shape(0)), "levels");
    spec.levels.assign(a.data(), a.data() + a.shape(0));
    // An empty array asks for no lines, so it is answered here and the engine never sees a request
    // with neither levels nor an interval.
    if (spec.levels.empty()) return py::list();
  }
  // Holds a line's own copy of its vertices, so that nothing refers to the engine's results once
  // the lock is dropped.
  struct Line {
    double level;
    std::vector<DDpoint> vertices;
    bool closed;
  };
  std::vector<Line> lines;
  {
    py::gil_scoped_release release;
    Guard g(self.lock);
    for (const tessaron::ContourLine& line : self.tin.Contours(spec))
      lines.push_back(Line{line.level, std::vector<DDpoint>(line.vertices.begin(), line.vertices.end()), line.closed});
  }
  py::list out;
  for (const Line& line : lines) out.append(py::make_tuple(line.level, XYArray(line.vertices), line.closed));
  return out;
}

// Walks the cells node by node with one TinThiessen object, which keeps the position of the
// current walk. The lock covers the whole loop, so the cells all describe the same state of the
// TIN.
py::list Thiessen(PyTin& self) {
  struct Cell {
    std::vector<DDpoint> corners;
    bool closed;
  };
  std::vector<Cell> cells;
  {
    py::gil_scoped_release release;
    Guard g(self.lock);
    Tessaron& e = self.tin.engine();
    TinThiessen th(&e);
    cells.resize(static_cast<size_t>(e.m_nodeCount));
    for (int n = 1; n <= e.m_nodeCount; ++n) {
      Cell& c = cells[static_cast<size_t>(n - 1)];
      DDpoint* v = th.GetFirstThiessenVertex(n);
      while (v != nullptr && !th.ThsnTerminated()) {
        // The vertex is copied before the next call, so the code does not depend on what the
        // pointer shows after that.
        c.corners.push_back(*v);
        v = th.GetNextThiessenVertex();
      }
      // The walk ends in one of two ways: a null pointer means an open chain, a vertex with the
      // terminated flag set means the cell has closed. That last vertex is not stored; the first
      // corner is repeated instead.
      c.closed = v != nullptr && th.ThsnTerminated();
      if (c.closed && !c.corners.empty()) c.corners.push_back(c.corners.front());
    }
  }
  py::list out;
  for (const Cell& c : cells) out.append(py::make_tuple(XYArray(c.corners), c.closed));
  return out;
}

py::array_t<double> FlowPath(PyTin& self, double x, double y, std::size_t maxSteps) {
  if (!std::isfinite(x) || !std::isfinite(y)) ThrowValue("the start must be finite");
  std::vector<DDDpoint> path;
  {
    py::gil_scoped_release release;
    Guard g(self.lock);
    path = self.tin.FlowPath(DDpoint{x, y}, maxSteps);
  }
  // An empty path gives an array of shape (0, 3), so callers can index its columns without a
  // special case.
  py::array_t<double> a({static_cast<py::ssize_t>(path.size()), static_cast<py::ssize_t>(3)});
  double* d = a.mutable_data();
  for (size_t i = 0; i < path.size(); ++i) d[3 * i] = path[i].x, d[3 * i + 1] = path[i].y, d[3 * i + 2] = path[i].z;
  return a;
}

// Unit upward normals of the triangles; NaN for a triangle whose plane is
// undefined (a node without elevation, or no area).
py::array_t<double> Normals(PyTin& self) {
  py::array_t<double> out;
  Guard g(self.lock);
  Tessaron& e = self.tin.engine();
  const int m = e.m_triangleCount;
  out = py::array_t<double>({static_cast<py::ssize_t>(m), static_cast<py::ssize_t>(3)});
  double* d = out.mutable_data();
  const float nodata = e.GetNodataValue();
  for (int t = 1; t <= m; ++t) {
    double* n = d + 3 * (t - 1);
    float z[3];
    e.GetTriangleNodeZs(t, &z[0], &z[1], &z[2]);
    const Vector3D v = e.GetTriangleNormal(t);
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The length test is written as a negation so that a NaN length is caught too. A z component
    // of 0 leaves no upward direction to choose, and the row becomes NaN.
    if (z[0] == nodata || z[1] == nodata || z[2] == nodata || !(len > 0.0) || v.z == 0.0) {
      n[0] = n[1] = n[2] = c_nan;
      continue;
    }
    // Flips a normal that points down and scales it to unit length: (0, 3, -4) has length 5 and
    // becomes (0, -0.6, 0.8).
    const double sign = v.z < 0.0 ? -1.0 : 1.0;
    n[0] = sign * v.x / len, n[1] = sign * v.y / len, n[2] = sign * v.z / len;
  }
  return out;
}

// Degrees in one radian, 180 / pi.
constexpr double c_degrees = 57.295779513082320876798154814105;

// The angle between the upward normal and the vertical. A normal of (0.6, 0, 0.8) gives atan2(0.6,
// 0.8), about 36.87 degrees; a level triangle gives 0, and a NaN normal stays NaN.
py::array_t<double> Slope(PyTin& self) {
  const py::array_t<double> n = Normals(self);
  const auto m = n.shape(0);
  py::array_t<double> out(m);
  for (py::ssize_t i = 0; i < m; ++i)
    out.mutable_data()[i] = std::atan2(std::hypot(n.at(i, 0), n.at(i, 1)), n.at(i, 2)) * c_degrees;
  return out;
}

// Degrees clockwise from north (the y axis) of the steepest descent; NaN on
// level triangles.
py::array_t<double> Aspect(PyTin& self) {
  const py::array_t<double> n = Normals(self);
  const auto m = n.shape(0);
  py::array_t<double> out(m);
  for (py::ssize_t i = 0; i < m; ++i) {
    const double east = n.at(i, 0), north = n.at(i, 1);
    double a = c_nan;
    // The horizontal part of an upward normal points downhill, so it is the aspect's direction; on
    // a level triangle both parts are 0 and there is none. A NaN compares unequal to 0, enters the
    // branch and comes out as NaN.
    if (east != 0.0 || north != 0.0) {
      a = std::atan2(east, north) * c_degrees;
      // atan2 with east as its first argument counts clockwise from north but gives -180 to 180. A
      // slope falling due west, (-1, 0), gives -90 and becomes 270.
      if (a < 0.0) a += 360.0;
    }
    out.mutable_data()[i] = a;
  }
  return out;
}

// A grid of elevations at cell centres, north up, and its affine transform
// (x0, cell, 0, y0, 0, -cell) as GDAL writes it.
py::tuple Rasterize(PyTin& self, double cell, std::optional<std::tuple<double, double, double, double>> extent,
                    const std::string& method, std::optional<double> maxEdge, int threads) {
  const InterpolationType kind = MethodKind(method);
  Threads(threads);
  if (!std::isfinite(cell) || cell <= 0.0) ThrowValue("cell must be a positive finite number");
  if (maxEdge && !(std::isfinite(*maxEdge) && *maxEdge > 0.0)) ThrowValue("max_edge must be a positive finite number");
  XYbox box;
  {
    Guard g(self.lock);
    // The lock is held just long enough to copy the extent, so that the checks and the allocation
    // below run without it; it is taken again for the interpolation.
    box = self.tin.Extent();
  }
  if (extent) box = XYbox{std::get<0>(*extent), std::get<1>(*extent), std::get<2>(*extent), std::get<3>(*extent)};
  if (!std::isfinite(box.xmin) || !std::isfinite(box.ymin) || !std::isfinite(box.xmax) || !std::isfinite(box.ymax) ||
      !(box.xmax > box.xmin) || !(box.ymax > box.ymin))
    ThrowValue("extent must be (xmin, ymin, xmax, ymax) with xmin < xmax and ymin < ymax");
  // Rounding up covers the whole extent: a width of 10 with cell 3 gives 4 columns reaching to 12.
  // The grid hangs from xmin and ymax, so the excess lies to the right and at the bottom.
  const double cols = std::ceil((box.xmax - box.xmin) / cell), rows = std::ceil((box.ymax - box.ymin) / cell);
  // Tested on doubles, before the casts below, since a huge quotient would not fit an integer. The
  // negated form refuses NaN as well.
  if (!(cols * rows <= 1e9)) ThrowValue("the grid would have more than 10^9 cells");
  const auto w = static_cast<py::ssize_t>(cols), h = static_cast<py::ssize_t>(rows);
  py::array_t<double> out({h, w});
  double* d = out.mutable_data();
  {
    py::gil_scoped_release release;
    Guard g(self.lock);
    Tessaron& e = self.tin.engine();
    const double limit2 = maxEdge ? *maxEdge * *maxEdge : 0.0;
    // Row blocks of about a million cells bound the memory of the centres.
    const py::ssize_t rowsPerBlock = std::max<py::ssize_t>(1, 1000000 / w);
    std::vector<DDpoint> centres;
    for (py::ssize_t r0 = 0; r0 < h; r0 += rowsPerBlock) {
      const py::ssize_t r1 = std::min(h, r0 + rowsPerBlock);
      centres.clear();
      for (py::ssize_t r = r0; r < r1; ++r)
        for (py::ssize_t c = 0; c < w; ++c)
          centres.push_back(DDpoint{box.xmin + (static_cast<double>(c) + 0.5) * cell,
                                    box.ymax - (static_cast<double>(r) + 0.5) * cell});
      const std::vector<float> z = self.tin.InterpolateMany(centres, threads, kind);
      for (size_t i = 0; i < centres.size(); ++i) {
        double value = static_cast<double>(z[i]);
        // Only cells that have a value need the second search for their triangle, and only when
        // max_edge is given; the others skip it.
        if (maxEdge && !std::isnan(value)) {
          const std::optional<tessaron::Location> at = self.tin.Locate(centres[i]);
          if (at && at->triangle > 0) {
            DDpoint a, b, q;
            e.QueryTriangleXYs(at->triangle, a, b, q);
            auto d2 = [](const DDpoint& u, const DDpoint& v) {
              return (u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y);
            };
            // Compares squared lengths with the squared limit, which saves the square roots. One
            // long side is enough to blank the cell.
            if (d2(a, b) > limit2 || d2(b, q) > limit2 || d2(q, a) > limit2) value = c_nan;
          }
        }
        // The index i counts within the block, so the block's first row has to be added: with w of
        // 4000 and r0 of 250, the block starts at cell 1000000.
        d[r0 * w + static_cast<py::ssize_t>(i)] = value;
      }
    }
  }
  return py::make_tuple(out, py::make_tuple(box.xmin, cell, 0.0, box.ymax, 0.0, -cell));
}

// The points of a LAS file as an (n, 3) array and its coordinate system
// (WKT, "EPSG:n" or None), read by the tin tool's reader.
py::tuple ReadLas(const std::string& path, std::optional<std::string> classes, bool lastReturnOnly) {
  tin::LasReadResult r;
  try {
    tin::LasReadOptions options;
    if (classes) options.classes = tin::ParseLasClasses(*classes);
    options.lastReturnOnly = lastReturnOnly;
    // Declared inside the try block, so when the reader throws, unwinding takes the GIL back
    // before the handler runs.
    py::gil_scoped_release release;
    r = tin::ReadLasPoints(path, options);
  } catch (const tin::Error& e) {
    ThrowValue(e.what());
  }
  py::array_t<double> out({static_cast<py::ssize_t>(r.points.size()), static_cast<py::ssize_t>(3)});
  double* d = out.mutable_data();
  for (size_t i = 0; i < r.points.size(); ++i)
    d[3 * i] = r.points[i].x, d[3 * i + 1] = r.points[i].y, d[3 * i + 2] = r.points[i].z;
  py::object crs = py::none();
  // The WKT text wins when the file gives both; the EPSG number is used only without it, and a
  // number of 0 counts as none.
  if (!r.crs.wkt.empty()) crs = py::str(r.crs.wkt);
  else if (r.crs.horizontalEpsg != 0) crs = py::str("EPSG:" + std::to_string(r.crs.horizontalEpsg));
  return py::make_tuple(out, crs);
}

}  // namespace

PYBIND11_MODULE(_tessaron, m) {
  m.doc() = "Triangulated irregular networks: build Delaunay TINs from NumPy arrays, store them, query them as arrays.";

  static py::exception<tessaron::Error> tinError(m, "TinError", PyExc_RuntimeError);
  g_tinError = tinError.ptr();
  // pybind11 takes the translator as a plain function pointer, so the lambda cannot capture the
  // exception type and reads it from g_tinError. Exceptions other than tessaron::Error leave the
  // function again and go on to the next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const tessaron::Error& e) {
      // An instance is built by hand, rather than just setting a message, so that it can carry the
      // code and path attributes. An empty path becomes None.
      py::object error = py::reinterpret_borrow<py::object>(g_tinError)(e.what());
      error.attr("code") = static_cast<int>(e.code());
      error.attr("path") = e.path().empty() ? py::object(py::none()) : py::object(py::str(e.path().string()));
      PyErr_SetObject(g_tinError, error.ptr());
    }
  });

  // A Python IntEnum, so that the int8 kinds locate() returns compare equal
  // to its members inside NumPy expressions.
  py::dict kinds;
  kinds["INSIDE"] = static_cast<int>(tessaron::LocationKind::Inside);
  kinds["ON_SIDE"] = static_cast<int>(tessaron::LocationKind::OnSide);
  kinds["ON_NODE"] = static_cast<int>(tessaron::LocationKind::OnNode);
  kinds["BEYOND_HULL"] = static_cast<int>(tessaron::LocationKind::BeyondHull);
  py::object locationKind = py::module_::import("enum").attr("IntEnum")("LocationKind", kinds);
  // pickle looks a class up by its module and name, so this has to be the package that re-exports
  // it.
  locationKind.attr("__module__") = "tessaron";
  locationKind.attr("__doc__") = "Where a located point lies.";
  m.attr("LocationKind") = locationKind;

  m.def("read_las", &ReadLas, py::arg("path"), py::kw_only(), py::arg("classes") = py::none(),
        py::arg("last_return_only") = false,
        "The points of a LAS file (versions 1.0 to 1.4, point formats 0 to 10; not LAZ) as an (n, 3) float64 "
        "array of x, y, z, and its coordinate system (WKT, \"EPSG:n\" or None). classes: \"2,9\" keeps those "
        "classes; last_return_only keeps the last return of each pulse. A damaged file raises ValueError naming it.");

  // No constructor is bound, so calling Tin() in Python raises TypeError; objects come from
  // from_points and open, whose unique_ptr fits the default holder of class_.
  py::class_<PyTin>(m, "Tin", "A triangulated irregular network: nodes with elevations and the triangles between them.")
      .def_static("from_points", &FromPoints, py::arg("xyz") = py::none(), py::kw_only(), py::arg("x") = py::none(),
                  py::arg("y") = py::none(), py::arg("z") = py::none(), py::arg("no_elevation") = py::none(),
                  py::arg("z_factor") = 1.0,
                  "The Delaunay TIN of the points: an (n, 3) array of x, y, z (or x, y and z arrays). Points within "
                  "the snapping tolerance of an earlier one merge into it. A z equal to no_elevation marks a point "
                  "without elevation: the triangles at it lie outside the data area.")
      .def_static(
          "open",
          [](const std::filesystem::path& path) {
            // The path is already a C++ object when the body runs, so the GIL can be given up for
            // the whole of the reading.
            py::gil_scoped_release release;
            return std::make_unique<PyTin>(tessaron::Tin::Open(path));
          },
          py::arg("path"), "Opens a TIN directory (read only); a damaged one raises TinError naming the file.")
      .def(
          "save",
          [](PyTin& self, const std::filesystem::path& path, bool replace) {
            py::gil_scoped_release release;
            Guard g(self.lock);
            self.tin.Save(path, replace ? tessaron::SaveMode::Replace : tessaron::SaveMode::Refuse);
          },
          py::arg("path"), py::arg("replace") = false,
          "Saves as a TIN directory, which appears only when complete. An existing TIN there is an error unless "
          "replace is true; then the new one takes its place in one step (a failure leaves the old one).")
      .def_property_readonly("points", &Points, "(n, 3) float64: x, y and elevation (NaN: none) of every node.")
      .def_property_readonly("triangles", &Triangles, "(m, 3) int32: the nodes of every triangle, clockwise, zero-based.")
      .def_property_readonly("neighbors", &Neighbors,
                             "(m, 3) int32: the triangle across each side (-1 at the hull); side k joins corners k-1 "
                             "and k (corner -1 being corner 2).")
      .def_property_readonly("hull", &Hull, "int32: the nodes of the convex hull, clockwise, each once.")
      .def_property_readonly("outside", &Outside, "(m,) bool: triangles outside the data area.")
      .def_property_readonly(
          "node_count", [](PyTin& self) { Guard g(self.lock); return self.tin.NodeCount(); }, "Number of nodes.")
      .def_property_readonly(
          "triangle_count", [](PyTin& self) { Guard g(self.lock); return self.tin.TriangleCount(); },
          "Number of triangles.")
      .def_property_readonly(
          "merged_count", [](PyTin& self) { Guard g(self.lock); return self.tin.MergedPointCount(); },
          "Points that from_points merged into earlier nodes.")
      .def_property_readonly(
          "extent",
          [](PyTin& self) {
            Guard g(self.lock);
            const XYbox b = self.tin.Extent();
            return py::make_tuple(b.xmin, b.ymin, b.xmax, b.ymax);
          },
          "(xmin, ymin, xmax, ymax) of the nodes.")
      .def_property_readonly(
          "z_range",
          [](PyTin& self) -> py::object {
            Guard g(self.lock);
            const auto r = self.tin.Elevations();
            if (!r) return py::none();
            return py::make_tuple(static_cast<double>(r->min), static_cast<double>(r->max));
          },
          "(min, max) of the elevations (Z factor applied), or None when no node has one.")
      .def_property(
          "z_factor", [](PyTin& self) { Guard g(self.lock); return static_cast<double>(self.tin.ZFactor()); },
          [](PyTin& self, double f) {
            if (!(std::isfinite(f) && f > 0.0 && f <= std::numeric_limits<float>::max()))
              ThrowValue("z_factor must be a positive number a float can hold");
            Guard g(self.lock);
            self.tin.SetZFactor(static_cast<float>(f));
          },
          "The factor every elevation read is multiplied by; kept with the TIN when saved.")
      .def("add_breakline", &AddBreakline, py::arg("xyz"), py::arg("breaks") = true, py::arg("tag") = 0,
           "Inserts a breakline along the (k, 3) polyline: every piece becomes a chain of edges marked special "
           "(breaking the surface when breaks is true) with the tag. A NaN z takes the surface's elevation. "
           "Returns the number of nodes the line added; a line that cannot be inserted raises TinError (what was "
           "inserted before stays).")
      .def_property(
          "constrained", [](PyTin& self) { Guard g(self.lock); return self.tin.Constrained(); },
          [](PyTin& self, bool on) {
            Guard g(self.lock);
            self.tin.SetConstrained(on);
          },
          "Whether breaklines are forced in as edges (constrained) rather than densified until every piece is a "
          "Delaunay edge (conforming, the default); kept with the TIN when saved.")
      .def("interpolate", &Interpolate, py::arg("xy"), py::arg("method") = "linear", py::arg("threads") = 0,
           "Elevations at the (n, 2) points: float64, NaN beyond the hull, outside the data area and at non-finite "
           "points. method: linear (the triangle's plane), natural (Sibson natural neighbours), or a value of the "
           "natural neighbours: nearest, min, max, mean (the one closest to their mean), idw (inverse distance). "
           "Linear runs on `threads` threads (0: every core); every value is what a single query gives.")
      .def("locate", &Locate, py::arg("xy"),
           "The triangle (zero-based, -1 for none) and the LocationKind value (int8) of every (n, 2) point.")
      .def("profile", &ProfileArray, py::arg("polyline"), py::arg("method") = "linear", py::arg("thin") = false,
           "The section along a (k, 2) polyline: a structured array of distance, x, y, z (NaN: no value) and kind "
           "(0 in a triangle, 1 a regular side, 2 a node, 3 a surface-breaking side, 4 a special side), one row per "
           "vertex, side crossed and node passed. method as for interpolate; thin drops crossings that lie on the "
           "straight line between their neighbours.")
      .def("contours", &Contours, py::arg("levels") = py::none(), py::kw_only(), py::arg("interval") = py::none(),
           py::arg("base") = 0.0,
           "Contour lines at the given levels, or at base + k * interval: a list of (level, (k, 2) vertices, "
           "closed); a closed line repeats its first vertex.")
      .def("thiessen", &Thiessen,
           "The Thiessen cell of every node: a list of ((k, 2) corners, closed). Interior nodes have closed cells "
           "(the first corner repeated); hull nodes an open chain of circumcentres.")
      .def("flow_path", &FlowPath, py::arg("x"), py::arg("y"), py::arg("max_steps") = 0,
           "The steepest-descent path from (x, y): a (k, 3) array starting at the start with its elevation; empty "
           "where the start has no elevation. At most max_steps steps (0: a bound from the triangle count).")
      .def("normals", &Normals, "(m, 3) float64: the unit upward normal of every triangle (NaN where undefined).")
      .def("slope", &Slope, "(m,) float64: the slope of every triangle in degrees.")
      .def("aspect", &Aspect,
           "(m,) float64: the direction of steepest descent of every triangle in degrees clockwise from the y "
           "axis (north); NaN on level triangles.")
      .def("rasterize", &Rasterize, py::arg("cell"), py::arg("extent") = py::none(), py::arg("method") = "linear",
           py::arg("max_edge") = py::none(), py::arg("threads") = 0,
           "Elevations at the centres of a grid of square cells over the extent (default: the TIN's), north up: "
           "a 2-D float64 array (NaN: no value, also in triangles with a side longer than max_edge) and its "
           "transform (x0, cell, 0, y0, 0, -cell).");
}
