// Opening a TIN: the access check, binding every channel to its file, the
// environment record (the only record read at once), conversion of older
// versions, and the search set-up.
//
// Nothing of the node, triangle or edge data is read here: each bound
// channel loads its file on its first access. So that a directory whose files
// contradict each other can never be read out of range later, the open
// checks cheaply what it can without reading: no count of the environment
// record is negative, and every core channel file holds at least as many
// records as the record says (-17 otherwise). This check runs before the
// older-version conversions and the search set-up, which read the channels.
// Element indexes read later from the files (node indexes, edge codes) are
// checked by the channels themselves, which throw TinFdsException for an
// index beyond their count.
#include <cmath>
#include <cstring>

#include "tessaron/core/tessaron.h"
#include "tessaron/storage/platform_file.h"

using namespace tessaron::internal;

TinErr Tessaron::SetArguments(const TinArg* args, int count) {
  if (args == nullptr || count < 1) return TinNothingDone;
  for (int i = 0; i < count; ++i) {
    const TinArg& a = args[i];
    switch (a.key) {
      case TinArg_OpenMode:
        if (a.value == 0) m_accessMode = 0;
        else if (a.value == 1) m_accessMode = 10;
        else if (a.value == 2) m_accessMode = 4;
        break;
      case TinArg_AccessMode:
        if (a.value == 0) m_accessMode = 0;
        else if (a.value == 1) m_accessMode = 4;
        else if (a.value == 2) m_accessMode = 3;
        else if (a.value == 3) {
          m_accessMode = 1;
          m_insertingInside = true;
        }
        break;
      case TinArg_Real6: m_envReal6 = a.GetFloat(); break;
      case TinArg_ZFactor: SetZFactor(a.GetFloat()); break;
      case TinArg_BatterySize: m_batterySize = a.value; break;
      case TinArg_Version: m_version = static_cast<Tin_Version>(a.value); break;
      case TinArg_SavedReal: m_savedReal = a.GetFloat(); break;
      case TinArg_Real4: m_envReal4 = a.GetFloat(); break;
      case TinArg_TriangulationMode: m_triangulationMode = a.value; break;
      case TinArg_Ignored4:
      case TinArg_Ignored7:
      case TinArg_Ignored8:
      case TinArg_Ignored15:
        break;
      default:
        return TinInvalidArgument;
    }
  }
  return TinOk;
}

namespace {

template <typename Array>
void ResetIfClosed(Array& a) {
  if (!a.IsInitialised()) a.ResetPageTable();
}

}  // namespace

TinErr Tessaron::BasicOpenTin(long nodeLimit) {
  m_triangleCursor.Init(0);
  const Tin_Version fileSet = CheckAccess();
  if (fileSet < 1) return TinFailed;

  ResetIfClosed(m_tdenv);
  ResetIfClosed(m_tedg);
  ResetIfClosed(m_tnod);
  ResetIfClosed(m_tnxy);
  ResetIfClosed(m_tnz);
  ResetIfClosed(m_tnodinfo);
  ResetIfClosed(m_tnval);
  ResetIfClosed(m_tndsc);
  ResetIfClosed(m_teval);
  ResetIfClosed(m_tedsc);
  ResetIfClosed(m_ttval);
  ResetIfClosed(m_ttdsc);
  ResetIfClosed(m_thul);

  // Only a directory that was read has files to bind; a created one (modes 1
  // and 4) starts empty like the memory-only mode.
  const bool files = m_accessMode != 0 && fileSet != TinVersion90001;
  TIN_Environment env;
  std::memset(&env, 0, sizeof env);
  if (files) {
    if (!m_tdenv.BindFile(m_fileNames.path[TinFileNames::Environment]))
      return BasicOpenTinError(L"Failed to open tdenv file", L"BasicOpenTin", TinOpenFailed);
    env = m_tdenv.GetElement(1);
  }

  if (env.version > TinVersion80001) m_triangulationMode = env.triangulationMode;
  if (nodeLimit >= 1 && env.nodeCount > nodeLimit)
    return BasicOpenTinError(L"Not enough memory", L"BasicOpenTin", TinNoMemory);
  if (env.nodeCount < 0 || env.triangleCount < 0 || env.edgeRecordCount < 0) {
    const wchar_t* what = env.nodeCount < 0       ? L"negative node count"
                          : env.triangleCount < 0 ? L"negative triangle count"
                                                  : L"negative edge record count";
    return BasicOpenTinError(what, L"BasicOpenTin", TinInconsistent);
  }

  m_nodeCount = env.nodeCount;
  m_triangleCount = env.triangleCount;
  m_edgeRecordCount = env.edgeRecordCount;
  m_envInt2 = env.envInt2;
  m_envInt9 = env.envInt9;
  m_dataTriangleCount = env.dataTriangleCount;
  m_dataNodeCount = env.dataNodeCount;
  for (int k = 0; k < 3; ++k) m_valueDescCount[k] = env.valueDescCount[k];

  if (env.nodeCount != 0) {
    // An extent or range that is not finite cannot come from a TIN.
    for (double v : {env.xmin, env.ymin, env.xmax, env.ymax, double(env.zMin), double(env.zMax)})
      if (!std::isfinite(v))
        return BasicOpenTinError(L"the extent or the elevation range is not a finite number", L"BasicOpenTin",
                                 TinInconsistent);
    m_zMin = env.zMin;
    m_zMax = env.zMax;
    m_extent = XYbox{env.xmin, env.ymin, env.xmax, env.ymax};
    m_savedReal = m_envReal4 = static_cast<float>(env.real4);
    m_envReal6 = static_cast<float>(env.real6);
    DefineTolerances(&m_extent);
    m_version = static_cast<Tin_Version>(DecodeVersionWord(env.version));
  }

  if (files) {
    const TinFileNames& n = m_fileNames;
    auto fail = [this](const wchar_t* message) {
      return BasicOpenTinError(message, L"BasicOpenTin", TinOpenFailed);
    };
    const bool hasNodeInfo = PathExists(n.path[TinFileNames::NodeInfo]);
    if (hasNodeInfo) {
      if (!m_tnodinfo.BindFile(n.path[TinFileNames::NodeInfo])) return fail(L"Failed to open tnodinfo file");
    } else {
      m_tnodinfo.Release();
      m_tnodinfo.ResetPageTable();
    }
    if (PathExists(n.path[TinFileNames::Mask]) && OpenMaskFile(n.path[TinFileNames::Mask]) < 0)
      return BasicOpenTinError(L"Failed to open Tin MSK file", L"BasicOpenTin", TinFailed);
    if (!m_tnxy.BindFile(n.path[TinFileNames::NodeXY])) return fail(L"Failed to open tnxy file");
    if (!m_tnz.BindFile(n.path[TinFileNames::NodeZ])) return fail(L"Failed to open tnz file");
    if (!m_tnod.BindFile(n.path[TinFileNames::TriangleNodes])) return fail(L"Failed to open tnod file");
    if (!m_tedg.BindFile(n.path[TinFileNames::TriangleEdges])) return fail(L"Failed to open tedg file");
    if (!m_thul.BindFile(n.path[TinFileNames::Hull])) return fail(L"Failed to open thul file");
    struct Optional {
      int slot;
      const wchar_t* message;
      bool (*bind)(Tessaron&, const wchar_t*);
    };
    static const Optional optional[] = {
        {TinFileNames::NodeValues, L"Failed to open tnval file",
         [](Tessaron& e, const wchar_t* p) { return e.m_tnval.BindFile(p); }},
        {TinFileNames::NodeDescriptions, L"Failed to open tndsc file",
         [](Tessaron& e, const wchar_t* p) { return e.m_tndsc.BindFile(p); }},
        {TinFileNames::EdgeValues, L"Failed to open teval file",
         [](Tessaron& e, const wchar_t* p) { return e.m_teval.BindFile(p); }},
        {TinFileNames::EdgeDescriptions, L"Failed to open tedsc file",
         [](Tessaron& e, const wchar_t* p) { return e.m_tedsc.BindFile(p); }},
        {TinFileNames::TriangleValues, L"Failed to open ttval file",
         [](Tessaron& e, const wchar_t* p) { return e.m_ttval.BindFile(p); }},
        {TinFileNames::TriangleDescriptions, L"Failed to open ttdsc file",
         [](Tessaron& e, const wchar_t* p) { return e.m_ttdsc.BindFile(p); }},
    };
    for (const Optional& o : optional)
      if (PathExists(n.path[o.slot]) && !o.bind(*this, n.path[o.slot])) return fail(o.message);

    m_valueDescCount[0] = m_tndsc.GetCount();
    m_valueDescCount[1] = m_tedsc.GetCount();
    m_valueDescCount[2] = m_ttdsc.GetCount();

    // Counts beyond the files: reported before anything reads the channels.
    if (m_tnxy.GetCount() < m_nodeCount || m_tnz.GetCount() < m_nodeCount ||
        (hasNodeInfo && m_tnodinfo.GetCount() < m_nodeCount) || m_tnod.GetCount() < m_triangleCount ||
        m_tedg.GetCount() < m_triangleCount ||
        (m_version >= TinVersion80000 && m_teval.GetCount() < m_edgeRecordCount))
      return SetErrorInfo(L"the channel files hold fewer records than the environment file says", L"BasicOpenTin",
                          TinInconsistent);
    // Triangle records without a triangle count are a damaged environment,
    // not a TIN without triangles: its save leaves the channel empty.
    if (m_triangleCount == 0 && m_nodeCount > 0 && m_tnod.GetCount() > 0)
      return SetErrorInfo(L"triangle records without a triangle count", L"BasicOpenTin", TinInconsistent);
    // Filled only now that the node count is known to match the files, so
    // that a garbage count cannot make it allocate.
    if (!hasNodeInfo)
      for (int i = 1; i <= m_nodeCount; ++i) m_tnodinfo.PutElement(1, i);
  }

  const TinErr search = PrepareSearch();
  if (search < 0) return search;

  if (m_version < TinVersion80000) ConvertTriangleEdgesToNewVersion();
  if (m_version <= TinVersion60100) CleanNodes();
  if (m_version <= TinVersion60000) ReconnectTopology();
  return TinOk;
}

TinErr Tessaron::AttachTin() { return BasicOpenTin(-1); }

TinErr Tessaron::DetachTin() {
  CloseChannels();
  return TinOk;
}

TinErr Tessaron::RefreshTin() {
  CloseChannels();
  return BasicOpenTin(-1);
}

TinErr Tessaron::ConvertTriangleEdgesToNewVersion() {
  m_edgeRecordCount = 0;
  m_teval.Release();
  m_teval.ResetPageTable();
  m_freeEdgeRecord = 0;
  const int n = m_tedg.GetCount();
  for (int t = 1; t <= n; ++t) {
    TriangleEdgesRecord r = m_tedg.GetElement(t);
    bool changed = false;
    TriEdges old;
    GetTriangleEdgesV7(t, &old);
    for (int k = 0; k < 3; ++k) {
      if (r.side[k] >= 0) continue;
      const EdgeInfo& e = old.edge[k];
      const int index = ++m_edgeRecordCount;
      m_teval.PutElement(EdgeRecord{TIN_EdgeCode(e.triangle, e.side), TIN_EdgeCode(t, k + 1),
                                    e.attribute & ~c_edgeHullBit, 0},
                         index);
      r.side[k] = -index;
      changed = true;
    }
    if (changed) m_tedg.PutElement(r, t);
  }
  return TinOk;
}
