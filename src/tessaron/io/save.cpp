// Saving a TIN: file names, compaction of the edge records, the environment
// record, then every channel through the channel writer.
//
// Into the TIN's own directory with the same version every file is written
// under the name it was read from, and a channel still bound to its unread
// file is left alone; elsewhere an unread channel's file is copied. Each
// file is replaced as a whole (temporary name, then rename), so a failed
// save leaves every channel file either as it was or complete.
//
// "Own directory" is file-system identity (see tin_directory.cpp), and only
// counts when a directory was actually read: an engine created in memory or
// in a new directory has no file names to reuse.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

#include "tessaron/core/tessaron.h"
#include "tessaron/io/channel_file.h"
#include "tessaron/io/file_name_rules.h"
#include "tessaron/storage/platform_file.h"

using namespace tessaron::internal;

void Tessaron::CompressEdgeChannel() {
  if (m_freeEdgeRecord == 0) return;
  m_edgeRecordCount = 0;
  int n = m_teval.GetCount();
  auto inUse = [this](int i) {
    const EdgeRecord& r = m_teval.GetElement(i);
    return r.neighbourCode != 0 || r.ownCode != 0;
  };
  for (int i = 1; i <= n; ++i) {
    if (inUse(i)) {
      ++m_edgeRecordCount;
      continue;
    }
    int j = n;
    while (j > i && !inUse(j)) --j;
    if (j == i) {
      n = i;
      break;
    }
    const EdgeRecord moved = m_teval.GetElement(j);
    m_teval.PutElement(moved, i);
    ++m_edgeRecordCount;
    const TriangleSide owner = TIN_DecodeEdge(moved.ownCode);
    m_tedg.GetElement(owner.triangle).side[owner.side - 1] = -i;
    n = j - 1;
  }
  m_teval.SetCount(m_edgeRecordCount < m_teval.GetCount() ? m_edgeRecordCount : m_teval.GetCount(), true);
  m_freeEdgeRecord = 0;
}

TinErr Tessaron::SaveTriangleEdgesAsOldVersion(const wchar_t* path, ChannelState, bool sameTin) {
  auto encode = [this](const TriangleEdgesRecord& in, TriangleEdgesRecord& out) {
    bool changed = false;
    out = in;
    for (int k = 0; k < 3; ++k) {
      if (in.side[k] >= 0) continue;
      if (in.side[k] == INT32_MIN) tessaron::internal::ThrowFds(TinFdsBadIndex);
      const EdgeRecord& r = m_teval.GetElement(-in.side[k]);
      const int c = r.neighbourCode;
      if (r.attribute == c_edgeSpecial)
        out.side[k] = c == 0 ? -0x40000000 : -c - 0x40000000;
      else if (r.attribute == c_edgeSurfaceBreak)
        out.side[k] = -c;
      else
        out.side[k] = c;
      changed = true;
    }
    return changed;
  };
  const int n = m_tedg.GetCount();
  if (sameTin) {
    RemoveEdgeTagValues();
    for (int t = 1; t <= n; ++t) {
      TriangleEdgesRecord out;
      if (encode(m_tedg.GetElement(t), out)) m_tedg.PutElement(out, t);
    }
    if (!SaveToFile(m_tedg, path, m_triangleCount, ChannelVariant::Cut)) return TinChannelSaveFailed;
    return ConvertTriangleEdgesToNewVersion();
  }
  TinArray<TriangleEdgesRecord> converted;
  converted.readHook = converted.writeHook = m_tedg.writeHook;
  for (int t = 1; t <= n; ++t) {
    TriangleEdgesRecord out;
    encode(m_tedg.GetElement(t), out);
    converted.PutElement(out, t);
  }
  if (!SaveToFile(converted, path, m_triangleCount, ChannelVariant::Cut)) return TinChannelSaveFailed;
  return TinOk;
}

TinErr Tessaron::BasicSaveTin(const wchar_t* path, Tin_Version version, const TinArg*, int, TinFileNames& names) {
  if (path == nullptr || std::wcslen(path) > c_maxTinPathLength) return TinInvalidArgument;
  int v = version;
  if (m_triangulationMode == 1 && v < TinVersion90001) v = TinVersion90001;
  const int saved = v < TinVersion80000 ? TinVersion70001 : v;

  CompressEdgeChannel();
  UpdateEnvironment();

  const bool sameTin = m_tinPath != nullptr && m_fileNames.path[TinFileNames::Environment][0] != 0 &&
                       IsSameDirectory(m_tinPath, path);
  if (sameTin && v == m_version) {
    names = m_fileNames;
  } else {
    const wchar_t* env = v < TinVersion80000 ? L"tdenv.adf" : (v < TinVersion90000 ? L"tdenv8.adf" : L"tdenv9.adf");
    BuildCurrentNames(names, std::wstring(path) + c_pathSeparator, env, L".adf");
  }
  // With the system's reason when it gave one ("No space left on device").
  auto failed = [this](TinErr code) {
    const int cause = errno;
    std::wstring text = L"Failed to save channel";
    if (cause != 0) {
      text += L": ";
      for (const char* c = std::strerror(cause); *c != 0; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    return SetErrorInfo(text.c_str(), L"BasicSaveTin", code);
  };

  TIN_Environment record = m_tdenv.GetElement(1);
  m_tdenv.Release();
  m_tdenv.ResetPageTable();
  record.version = saved;
  if (saved < TinVersion80000) record.edgeRecordCount = 0;
  m_tdenv.PutElement(record, 1);
  if (!SaveToFile(m_tdenv, names.path[TinFileNames::Environment], -1, ChannelVariant::Whole))
    return failed(TinChannelSaveFailed);

  if (sameTin && v != m_version &&
      std::wcscmp(names.path[TinFileNames::Environment], m_fileNames.path[TinFileNames::Environment]) != 0) {
    if (!m_tdenv.BindFile(names.path[TinFileNames::Environment])) return failed(TinChannelSaveFailed);
    RemoveFile(m_fileNames.path[TinFileNames::Environment]);
    PutSlot(m_fileNames, TinFileNames::Environment, names.path[TinFileNames::Environment]);
  }
  m_version = static_cast<Tin_Version>(saved);

  // The directory of an older version holds no edge records, edge
  // descriptions or node info: remove them under both namings.
  auto removeNewerFiles = [this, &names]() {
    for (int slot : {TinFileNames::EdgeValues, TinFileNames::EdgeDescriptions, TinFileNames::NodeInfo}) {
      RemoveFile(m_fileNames.path[slot]);
      RemoveFile(names.path[slot]);
    }
  };
  if (saved < TinVersion80000) {
    if (m_edgeRecordCount != 0) {
      const TinErr r = SaveTriangleEdgesAsOldVersion(names.path[TinFileNames::TriangleEdges], ChannelStateModified, sameTin);
      if (r < 0) return failed(r);
      if (sameTin) {
        m_tnodinfo.EnsureLoaded();  // its file goes; keep what it holds
        removeNewerFiles();
      }
    } else {
      if (!SaveToFile(m_tedg, names.path[TinFileNames::TriangleEdges], m_triangleCount, ChannelVariant::Cut))
        return failed(TinChannelSaveFailed);
      if (sameTin) {
        EmptyEdgeInfoContainer();
        m_tedsc.Release();
        m_tedsc.ResetPageTable();
        m_valueDescCount[1] = 0;
        m_tnodinfo.EnsureLoaded();
        removeNewerFiles();
      }
    }
  } else {
    if (!SaveToFile(m_tedg, names.path[TinFileNames::TriangleEdges], m_triangleCount, ChannelVariant::Cut) ||
        !SaveToFile(m_teval, names.path[TinFileNames::EdgeValues], m_edgeRecordCount, ChannelVariant::CutOrDelete) ||
        !SaveToFile(m_tedsc, names.path[TinFileNames::EdgeDescriptions], m_valueDescCount[1],
                    ChannelVariant::CutOrDelete) ||
        !SaveToFile(m_tnodinfo, names.path[TinFileNames::NodeInfo], m_nodeCount, ChannelVariant::CutOrDelete))
      return failed(TinChannelSaveFailed);
  }

  if (!SaveToFile(m_tnod, names.path[TinFileNames::TriangleNodes], m_triangleCount, ChannelVariant::Cut) ||
      !SaveToFile(m_tnxy, names.path[TinFileNames::NodeXY], m_nodeCount, ChannelVariant::Cut) ||
      !SaveToFile(m_tnz, names.path[TinFileNames::NodeZ], m_nodeCount, ChannelVariant::Cut) ||
      !SaveToFile(m_thul, names.path[TinFileNames::Hull], -1, ChannelVariant::Whole))
    return failed(TinChannelSaveFailed);
  if (UpdateMaskFile(names.path[TinFileNames::Mask]) < 0) return failed(TinMaskSaveFailed);

  const int zero = 0;
  if (!SaveToFile(m_tnval, names.path[TinFileNames::NodeValues], m_nodeCount, ChannelVariant::Sparse, &zero) ||
      !SaveToFile(m_tndsc, names.path[TinFileNames::NodeDescriptions], m_valueDescCount[0],
                  ChannelVariant::CutOrDelete) ||
      !SaveToFile(m_ttval, names.path[TinFileNames::TriangleValues], m_triangleCount, ChannelVariant::Sparse, &zero) ||
      !SaveToFile(m_ttdsc, names.path[TinFileNames::TriangleDescriptions], m_valueDescCount[2],
                  ChannelVariant::CutOrDelete))
    return failed(TinChannelSaveFailed);
  return TinOk;
}
