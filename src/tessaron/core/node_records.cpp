// Node records: XY in `tnxy`, the stored elevation in `tnz`, the 16-bit
// edit-information word in `tnodinfo` and the tag in `tnval`. Readers of
// elevations hand out the output form (stored times the Z factor).
#include "tessaron/core/tessaron.h"

void Tessaron::ReplaceNodeZ(int n, float z) { m_tnz.PutElement(z, n); }

void Tessaron::GetNodeXYZ(int n, DDDpoint* p) {
  const DDpoint& xy = m_tnxy.GetElement(n);
  p->x = xy.x;
  p->y = xy.y;
  p->z = GetNodeZ(n);
}

void Tessaron::PutNodeXYZ(int n, const DDDpoint* p) {
  m_tnxy.PutElement(DDpoint{p->x, p->y}, n);
  m_tnz.PutElement(p->z, n);
}

void Tessaron::MoveNodeRecord(int from, int to) {
  const float z = m_tnz.GetElement(from);
  const DDpoint xy = m_tnxy.GetElement(from);
  m_tnz.PutElement(z, to);
  m_tnxy.PutElement(xy, to);
}

unsigned short Tessaron::GetNodeEditInfo(int n) { return m_tnodinfo.GetElement(n); }

TinErr Tessaron::SetNodeEditInfo(int n, unsigned short info) {
  m_tnodinfo.PutElement(info, n);
  return TinOk;
}

TinErr Tessaron::UpdateNodeSource(int n, NodeSource s) {
  const unsigned short w = m_tnodinfo.GetElement(n);
  m_tnodinfo.PutElement(static_cast<unsigned short>(w | s), n);
  return TinOk;
}

namespace {
// The category of a node: the first source bit that is set, in the order
// 4, 32, 8, 2; a nodata elevation counts as 2; otherwise an ordinary node.
int SourceCategory(unsigned short w, bool nodata) {
  if (w & 4) return 4;
  if (w & 32) return 32;
  if (w & 8) return 8;
  if (w & 2) return 2;
  if (nodata) return 2;
  return 1;
}
}  // namespace

NodeSource Tessaron::GetNodeSource(int n) {
  const unsigned short w = m_tnodinfo.GetElement(n);
  return static_cast<NodeSource>(SourceCategory(w, m_tnz.GetElement(n) == m_nodataZ));
}

TinErr Tessaron::GetNodeSourceCounts(long* source4, long* source2, long* source8, long* source32,
                                     long* source1, bool recount) {
  long* cache = m_cachedNodeSourceCounts;  // categories 4, 2, 8, 32, 1
  if (recount || cache[1] == 0 || cache[4] == 0) {
    for (int k = 0; k < 5; ++k) cache[k] = 0;
    const int count = m_tnodinfo.GetCount();
    for (int n = 1; n <= count; ++n) {
      const unsigned short w = m_tnodinfo.GetElement(n);
      // The Z is only needed when no source bit decides the category.
      const bool nodata = (w & (4 | 32 | 8 | 2)) == 0 && m_tnz.GetElement(n) == m_nodataZ;
      switch (SourceCategory(w, nodata)) {
        case 4: ++cache[0]; break;
        case 2: ++cache[1]; break;
        case 8: ++cache[2]; break;
        case 32: ++cache[3]; break;
        default: ++cache[4]; break;
      }
    }
  }
  long* out[5] = {source4, source2, source8, source32, source1};
  for (int k = 0; k < 5; ++k)
    if (out[k] != nullptr) *out[k] = cache[k];
  return TinOk;
}
