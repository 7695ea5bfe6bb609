// The engine object: construction, defaults, tolerances, the Z factor, the
// environment keys, modified-area tracking and error information.
//
// Tolerances all derive from one snapping tolerance s, itself derived from
// the magnitude of the data (about 13 significant digits of the largest
// coordinate or of the diagonal) and capped at 0.001 so that snapping never
// merges points more than a thousandth of a unit apart: coincidence within s,
// degenerate triangles below 100 s, points on an edge within 200 s.
#include <cmath>
#include <cstring>
#include <cwchar>

#include "tessaron/core/tessaron.h"
#include "tessaron/storage/byte_order.h"
#include "tessaron/storage/platform_file.h"

namespace {

constexpr double c_floatMax = 3.4028234663852886e38;  // largest float, as the "empty" extent
constexpr double c_doubleMax = 1.7976931348623157e308;
// Points closer than this on both axes coincide whatever the tolerance.
constexpr double c_exactCoincidence = 1e-14;
// The cap of every snapping tolerance.
constexpr double c_maxSnapping = 0.001;

// The third value is the square of ten times the tolerance: tol = 0.001 gives 0.001, 1e-6 and
// 1e-4.
TinTolerance MakeTolerance(double tol) { return TinTolerance{tol, tol * tol, tol * tol * 100.0}; }

}  // namespace

// SetDefaults does not touch m_editErrorLog, so the log is attached separately and would survive
// another call of it. The engine does not own the log, and the destructor leaves it alone.
Tessaron::Tessaron(TinEditErrorLog* log) {
  SetDefaults();
  m_editErrorLog = log;
}

Tessaron::~Tessaron() {
  CloseChannels();
  ReleaseProfile();
  ReleaseSearchState();
  ReleaseEditingState();
  delete[] m_tinPath;
  m_tinPath = nullptr;
  if (m_dataNodes != nullptr) {
    m_dataNodes->Close();
    delete m_dataNodes;
    m_dataNodes = nullptr;
  }
  m_outsideMask.Close();
  m_zlessNodes.Free();
  ClearTriangleSelection();
}

void Tessaron::ReleaseProfile() {
  if (m_profile == nullptr) return;
  // The next pointer is read before the node is deleted, as it lives inside that node.
  for (TinProfileData_* d = m_profile->head; d != nullptr;) {
    TinProfileData_* next = d->next;
    delete d;
    d = next;
  }
  delete m_profile;
  m_profile = nullptr;
}

void Tessaron::SetDefaults() {
  m_triangleCursor.Init(0);
  m_fileNames.Clear();

  // The path is freed here, but m_profile, m_breaklineWork and m_selection below are only set to
  // null, so whatever they own must be released before a reset.
  delete[] m_tinPath;
  m_tinPath = nullptr;
  m_searchHook = nullptr;
  m_profile = nullptr;
  m_breaklineWork = nullptr;
  InstallDefaultHooks();
  m_clientData = nullptr;
  // An inverted extent, with minima at +max and maxima at -max, so that the first point compared
  // against it replaces all four. m_zMin and m_zMax start the same way, and GetEnvironment takes
  // m_zMin > m_zMax as no range.
  m_extent = XYbox{c_floatMax, c_floatMax, -c_floatMax, -c_floatMax};
  m_nodataZ = -3.4028235e38f;
  m_zFactor = 1.0f;
  m_envReal6 = 0.0f;
  m_zMin = 3.4028235e38f;
  m_zMax = -3.4028235e38f;
  m_nodeCount = 0;
  m_triangleCount = 0;
  m_edgeRecordCount = 0;
  m_dataNodeCount = 0;
  m_dataTriangleCount = 0;
  m_envInt9 = 0;
  m_envInt2 = 0;
  m_batterySize = 1;
  m_selectedTriangleCount = 0;
  m_valueDescCount[0] = m_valueDescCount[1] = m_valueDescCount[2] = 0;
  m_triangulationMode = 0;
  m_savedReal = 0.0f;
  m_envReal4 = 0.0f;
  m_accessMode = 10;
  m_insertingInside = false;
  m_lineSwapMode = false;
  m_version = TinVersion90001;
  m_fileSetVersion = TinVersion90001;
  m_selection = nullptr;
  m_searchType = SearchDefault;
  // -1 marks the counts as not yet made; the edge statistics recount when they find a negative
  // value.
  m_cachedType4Edges = m_cachedType2Edges = m_cachedTaggedEdges = -1;
  m_cachedRegularEdges = m_cachedOutsideAreaEdges = -1;
  for (long& c : m_cachedNodeSourceCounts) c = 0;
  m_useNewZIfSnapped = false;
  m_buildThreadCount = 0;
  m_useSurfaceForDensifiedZ = false;
  m_beingEdited = false;
  m_freeEdgeRecord = 0;
  m_interpolationTolerance = 1e-10;
  m_trackModifiedArea = false;
  m_errorInfo.Clear();

  using namespace tessaron::internal;
  m_tdenv.readHook = m_tdenv.writeHook = ConvertEnvironmentRecord;
  // Reversing the bytes of a word twice restores it, so one function serves both reading and
  // writing. The width must match the fields of the element: EdgeRecord and TriangleEdgesRecord
  // consist of 32-bit integers, hence SwapWords32 for m_teval and m_tedg.
  m_tedg.readHook = m_tedg.writeHook = SwapWords32;
  m_tnod.readHook = m_tnod.writeHook = SwapWords32;
  m_tnxy.readHook = m_tnxy.writeHook = SwapWords64;
  m_tnz.readHook = m_tnz.writeHook = SwapWords32;
  m_tnodinfo.readHook = m_tnodinfo.writeHook = SwapWords16;
  m_tnval.readHook = m_tnval.writeHook = NoSwap;
  m_ttval.readHook = m_ttval.writeHook = NoSwap;
  m_tndsc.readHook = m_tndsc.writeHook = nullptr;
  m_tedsc.readHook = m_tedsc.writeHook = nullptr;
  m_ttdsc.readHook = m_ttdsc.writeHook = nullptr;
  m_teval.readHook = m_teval.writeHook = SwapWords32;
  m_thul.readHook = m_thul.writeHook = SwapWords32;
  for (auto* hooks : {static_cast<bool*>(&m_tedg.hooksTakeBuffers), &m_tnod.hooksTakeBuffers,
                      &m_tnxy.hooksTakeBuffers, &m_tnz.hooksTakeBuffers, &m_tnodinfo.hooksTakeBuffers,
                      &m_tnval.hooksTakeBuffers, &m_ttval.hooksTakeBuffers, &m_teval.hooksTakeBuffers,
                      &m_thul.hooksTakeBuffers})
    *hooks = true;

  if (!m_tdenv.IsInitialised()) m_tdenv.ResetPageTable();
  TIN_Environment empty;
  // memset clears padding bytes as well, so the stored record has no undefined bytes.
  std::memset(&empty, 0, sizeof empty);
  m_tdenv.PutElement(empty, 1);
  if (m_tnval.GetCount() == 0) {
    m_tnval.Release();
    m_tnval.ResetPageTable();
  }
  if (m_ttval.GetCount() == 0) {
    m_ttval.Release();
    m_ttval.ResetPageTable();
  }
  m_zlessNodes.Init(4, 2);
  m_modifiedArea = Extent2D{c_doubleMax, c_doubleMax, -c_doubleMax, -c_doubleMax};

  // Gives the same tolerances as DefineTolerances(nullptr). It runs after m_triangleCursor.Init
  // because it also hands the tolerances to the cursor.
  SetSnappingTolerance(10.0 * RelativeTolerance(0.0));
}

TinErr Tessaron::FreeMemory() { return TinOk; }

void Tessaron::CloseChannels() {
  m_tdenv.Release();
  m_tnz.Release();
  m_tnxy.Release();
  m_tnod.Release();
  m_tedg.Release();
  m_tnval.Release();
  m_tndsc.Release();
  m_teval.Release();
  m_tedsc.Release();
  m_ttval.Release();
  m_ttdsc.Release();
  m_thul.Release();
  m_outsideMask.Close();
}

// ---------------------------------------------------------------- tolerances

double Tessaron::SnappingToleranceOf(const XYbox* box) {
  double m = 0.0;
  if (box != nullptr) {
    const double w = box->xmax - box->xmin;
    const double h = box->ymax - box->ymin;
    const double d = std::sqrt(w * w + h * h);
    double c = std::fabs(box->xmin);
    c = std::fmax(c, std::fabs(box->xmax));
    c = std::fmax(c, std::fabs(box->ymin));
    c = std::fmax(c, std::fabs(box->ymax));
    // The diagonal wins near the origin, the coordinate far from it: a box 0..30 by 0..40 gives
    // 50, while a 10 by 10 box at x = 500000, y = 4000000 gives 4000010.
    m = d > c ? d : c;
  }
  return std::fmin(10.0 * RelativeTolerance(m), c_maxSnapping);
}

void Tessaron::DefineTolerances(const XYbox* box) { SetSnappingTolerance(SnappingToleranceOf(box)); }

// Sets the whole family from t and makes the default tolerance current, even if the breakline one
// was in use. t = 1e-6 gives 1e-4 for breaklines, 1e-4 for triangles and 2e-4 for edges. t = 1e-4
// gives 0.001 for breaklines, held by the cap, but 0.01 and 0.02 for the other two, which have no
// cap beyond that of tol. The return value is the tolerance in use before.
double Tessaron::SetSnappingTolerance(double t) {
  const double previous = m_snapping.tol;
  // Written as a negation so that NaN is rejected along with zero and negative values.
  if (!(t > 0.0)) return previous;
  const double tol = std::fmin(t, c_maxSnapping);
  m_defaultSnapping = MakeTolerance(tol);
  m_breaklineSnapping = MakeTolerance(std::fmin(100.0 * t, c_maxSnapping));
  m_snapping = m_defaultSnapping;
  m_triangleZero = 100.0 * tol;
  m_edgeTolerance = 2.0 * 100.0 * tol;
  m_triangleCursor.SetTolerances(tol, m_triangleZero);
  return previous;
}

// Both switches change m_snapping alone; the triangle and edge tolerances and those of the cursor
// stay as they were.
void Tessaron::UseDefaultSnappingTolerance() { m_snapping = m_defaultSnapping; }
void Tessaron::UseBreaklineSnappingTolerance() { m_snapping = m_breaklineSnapping; }

bool Tessaron::IsWithinTolerance(const DDpoint& a, const DDpoint& b) const {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  if (std::fabs(dx) <= c_exactCoincidence && std::fabs(dy) <= c_exactCoincidence) return true;
  // Rejects by axis before the circle test. With tol = 0.001, dx = dy = 0.0008 passes here but
  // fails below, as 1.28e-6 > 1e-6.
  if (std::fabs(dx) > m_snapping.tol || std::fabs(dy) > m_snapping.tol) return false;
  return dx * dx + dy * dy <= m_snapping.tol2;
}

// ---------------------------------------------------------------- elevations

float Tessaron::SetZFactor(float f) {
  const float previous = m_zFactor;
  if (f != m_zFactor) {
    m_zFactor = f;
    InvalidateCachedCursors();
  }
  return previous;
}

// The nodata value is a marker, not a height, and must come through unchanged to be recognised
// later.
void Tessaron::UndoZFactor(float& z) const {
  if (m_zFactor != 1.0f && z != m_nodataZ) z = z / m_zFactor;
}

void Tessaron::UndoZFactor(double& z) const {
  // The marker is widened from float, so a double z matches only if it holds exactly that float
  // value.
  if (m_zFactor != 1.0f && z != static_cast<double>(m_nodataZ)) z = z / static_cast<double>(m_zFactor);
}

// ---------------------------------------------------------------- other state

TinSearchType Tessaron::SetSearchType(TinSearchType t) {
  const TinSearchType previous = m_searchType;
  m_searchType = t;
  return previous;
}

bool Tessaron::IsEditable() const {
  return m_accessMode >= 0 && m_accessMode <= 4 && m_accessMode != 2;
}

bool Tessaron::IsWritable() const {
  if (m_accessMode == 0) return true;
  const std::wstring& bound = m_tdenv.GetFilePath();
  if (bound.empty()) return true;
  // Mode r+b tests write access without truncating or creating the file; a file that does not
  // exist therefore gives false too.
  std::FILE* f = tessaron::internal::OpenFile(bound.c_str(), "r+b");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

TinErr Tessaron::SetErrorInfo(const wchar_t* description, const wchar_t* process, TinErr code) {
  m_errorInfo.SetError(description, process, code);
  return code;
}

TinErr Tessaron::AddEditError(TinProcess process, TinErr error, const DDDpoint* point1,
                              const DDDpoint* point2, bool) {
  if (m_editErrorLog == nullptr) return TinNothingDone;
  return m_editErrorLog->AddError(process, error, point1, point2);
}

// ---------------------------------------------------------------- environment keys

TinErr Tessaron::GetEnvironment(Tin_Environment key, void* value) {
  // The caller must supply storage of the type used in the key's case: the Z factor, for example,
  // goes out as a double, but the Z range as two floats.
  switch (key) {
    case TinEnv_NodeCount: *static_cast<int*>(value) = m_nodeCount; break;
    case TinEnv_TriangleCount: *static_cast<int*>(value) = m_triangleCount; break;
    case TinEnv_Int2: *static_cast<int*>(value) = m_envInt2; break;
    case TinEnv_Extent: *static_cast<XYbox*>(value) = m_extent; break;
    case TinEnv_Real4: *static_cast<double*>(value) = m_envReal4; break;
    case TinEnv_ZFactor: *static_cast<double*>(value) = m_zFactor; break;
    case TinEnv_Real6: *static_cast<double*>(value) = m_envReal6; break;
    case TinEnv_ZRange: {
      float* out = static_cast<float*>(value);
      const float f = m_zFactor;
      // An empty range goes out unscaled, because the factor could push its limits of about 3.4e38
      // to infinity.
      if (f == 1.0f || m_zMin > m_zMax) {
        out[0] = m_zMin;
        out[1] = m_zMax;
      } else if (f >= 0.0f) {
        out[0] = m_zMin * f;
        out[1] = m_zMax * f;
      } else {
        // A negative factor turns the range round, so the ends are swapped: 10 .. 20 with factor
        // -2 goes out as -40 .. -20.
        out[0] = m_zMax * f;
        out[1] = m_zMin * f;
      }
      break;
    }
    case TinEnv_Version: *static_cast<int*>(value) = m_version; break;
    case TinEnv_Int9: *static_cast<int*>(value) = m_envInt9; break;
    case TinEnv_DataTriangleCount: *static_cast<int*>(value) = m_dataTriangleCount; break;
    case TinEnv_DataNodeCount: *static_cast<int*>(value) = m_dataNodeCount; break;
    case TinEnv_SelectedTriangleCount: *static_cast<int*>(value) = m_selectedTriangleCount; break;
    case TinEnv_NodeValueDescCount: *static_cast<int*>(value) = m_valueDescCount[0]; break;
    case TinEnv_EdgeValueDescCount: *static_cast<int*>(value) = m_valueDescCount[1]; break;
    case TinEnv_TriangleValueDescCount: *static_cast<int*>(value) = m_valueDescCount[2]; break;
    default: return TinInvalidArgument;
  }
  return TinOk;
}

// Accepts fewer keys than GetEnvironment: the selected triangle count and the three value
// description counts cannot be set here and give TinInvalidArgument.
TinErr Tessaron::PutEnvironment(Tin_Environment key, void* value) {
  switch (key) {
    case TinEnv_NodeCount: m_nodeCount = *static_cast<int*>(value); break;
    case TinEnv_TriangleCount: m_triangleCount = *static_cast<int*>(value); break;
    case TinEnv_Int2: m_envInt2 = *static_cast<int*>(value); break;
    case TinEnv_Extent: m_extent = *static_cast<XYbox*>(value); break;
    case TinEnv_Real4: m_envReal4 = static_cast<float>(*static_cast<double*>(value)); break;
    case TinEnv_ZFactor: SetZFactor(*static_cast<float*>(value)); break;
    case TinEnv_Real6: m_envReal6 = static_cast<float>(*static_cast<double*>(value)); break;
    // The range is stored unscaled, so the incoming one is divided by the factor in force now; a
    // new factor has to be put before its range. With factor -2, an incoming -40 .. -20 is stored
    // as 10 .. 20.
    case TinEnv_ZRange: {
      const float* in = static_cast<const float*>(value);
      const float f = m_zFactor;
      if (f == 1.0f) {
        m_zMin = in[0];
        m_zMax = in[1];
      } else if (f < 0.0f) {
        m_zMin = in[1] / f;
        m_zMax = in[0] / f;
      } else {
        m_zMin = in[0] / f;
        m_zMax = in[1] / f;
      }
      break;
    }
    case TinEnv_Version: m_version = static_cast<Tin_Version>(*static_cast<int*>(value)); break;
    case TinEnv_Int9: m_envInt9 = *static_cast<int*>(value); break;
    case TinEnv_DataTriangleCount: m_dataTriangleCount = *static_cast<int*>(value); break;
    case TinEnv_DataNodeCount: m_dataNodeCount = *static_cast<int*>(value); break;
    default: return TinInvalidArgument;
  }
  return TinOk;
}

// ---------------------------------------------------------------- modified area

namespace {
void Grow(Extent2D& area, double x, double y) {
  // Separate tests rather than else-if: the first point after a reset has to set both minimum and
  // maximum.
  if (x < area.xmin) area.xmin = x;
  if (x > area.xmax) area.xmax = x;
  if (y < area.ymin) area.ymin = y;
  if (y > area.ymax) area.ymax = y;
}
}  // namespace

void Tessaron::StartTrackingModifiedArea() {
  m_trackModifiedArea = true;
  m_modifiedArea = Extent2D{c_doubleMax, c_doubleMax, -c_doubleMax, -c_doubleMax};
}

// The area is emptied as well, so it must be read before tracking stops.
void Tessaron::StopTrackingModifiedArea() {
  m_trackModifiedArea = false;
  m_modifiedArea = Extent2D{c_doubleMax, c_doubleMax, -c_doubleMax, -c_doubleMax};
}

void Tessaron::TrackModifiedArea(const TriNodes& nodes) {
  if (!m_trackModifiedArea) return;
  for (int n : nodes.node) {
    const DDpoint& p = m_tnxy.GetElement(n);
    Grow(m_modifiedArea, p.x, p.y);
  }
}

void Tessaron::TrackModifiedArea(const Extent2D& box) {
  if (!m_trackModifiedArea) return;
  // Two opposite corners cover the whole box if its minima do not exceed its maxima. An inverted
  // empty extent must not be passed, as it would stretch the area to the full double range.
  Grow(m_modifiedArea, box.xmin, box.ymin);
  Grow(m_modifiedArea, box.xmax, box.ymax);
}
