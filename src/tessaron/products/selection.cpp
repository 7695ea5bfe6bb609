// Selections. A flood keeps a LIFO of (triangle, entry side) and a bit set of
// the triangles already queued, so each triangle is returned at most once and
// a flood ends after at most m_triangleCount steps whatever the acceptance
// test says. The box test is an exact overlap test of a clockwise triangle
// with an axis-aligned box: bounding boxes first (touching is not
// overlapping), then a node in the box, a box corner in the triangle, and
// finally a side crossing the box boundary.
//
// The engine's own selection (m_selection) is owned by the engine: it is made
// by SelectInsideTriangles and freed by ClearTriangleSelection or the engine's
// destructor; GetSelection hands out a copy.
#include "tessaron/products/selection.h"

#include <new>

#include "tessaron/core/tessaron.h"
#include "tessaron/search/locate_internal.h"
#include "tessaron/search/locator.h"

namespace {

SelectionRec* NewSelection(Tessaron* engine) {
  SelectionRec* sel = new (std::nothrow) SelectionRec{};
  if (sel != nullptr) sel->engine = engine;
  return sel;
}

int AcceptAll(SelectionRec*, const TriangleSide*, const TriangleSide*) { return 1; }

// Queues the neighbour across side k of t when it is new and admitted.
void QueueNeighbor(SelectionRec* sel, int t, int k, const EdgeInfo& e) {
  const int n = e.triangle;
  if (n == 0 || sel->visited->GetBit(n) != 0) return;
  const TriangleSide from{t, k};
  const TriangleSide candidate{n, e.side};
  if (sel->accept(sel, &from, &candidate) == 0) return;
  ++sel->pendingCount;
  sel->pending->PutElement(candidate, sel->pendingCount);
  sel->visited->SetBit(n);
}

// The first triangle that overlaps the box, by scanning; for a box centre
// that the search cannot place in an overlapping triangle.
int FirstTriangleInBox(SelectionRec* sel) {
  const int count = sel->engine->m_triangleCount;
  for (int t = 1; t <= count; ++t) {
    const TriangleSide c{t, 1};
    if (IsTriangleInBox(sel, &c, &c) != 0) return t;
  }
  return 0;
}

}  // namespace

SelectionRec* TIN_CreatePtSelection(Tessaron* engine, const DDpoint* point, SelectionAccept accept) {
  if (engine == nullptr || accept == nullptr || point == nullptr) return nullptr;
  SelectionRec* sel = NewSelection(engine);
  if (sel == nullptr) return nullptr;
  tessaron::internal::LocatedPoint at;
  sel->current = tessaron::internal::LocatePoint(engine, *point, &at) ? at.triangle : 1;
  sel->first = SelectFloodFirst;
  sel->next = SelectFloodNext;
  sel->accept = accept;
  return sel;
}

SelectionRec* TIN_CreateBoxSelection(Tessaron* engine, const XYbox* box, const XYbox* cover, int32_t startTriangle,
                                     SelectionAccept accept) {
  if (engine == nullptr) return nullptr;
  const bool covers = box != nullptr && cover != nullptr && box->xmin <= cover->xmin && box->ymin <= cover->ymin &&
                      cover->xmax <= box->xmax && cover->ymax <= box->ymax;
  if (accept == nullptr && box == nullptr) return nullptr;
  SelectionRec* sel = NewSelection(engine);
  if (sel == nullptr) return nullptr;
  sel->box = const_cast<XYbox*>(box);
  sel->accept = accept != nullptr ? accept : IsTriangleInBox;
  if (startTriangle != 0) {
    sel->first = SelectFloodFirst;
    sel->next = SelectFloodNext;
    sel->current = startTriangle;
  } else if (box == nullptr) {
    sel->first = SelectFloodFirst;
    sel->next = SelectFloodNext;
    sel->current = 1;
  } else if (covers) {
    sel->first = SelectAllFirst;
    sel->next = SelectAllNext;
    sel->accept = AcceptAll;
    sel->current = 1;
  } else {
    sel->first = SelectBoxFirst;
    sel->next = SelectFloodNext;
  }
  return sel;
}

SelectionRec* TIN_CreateSimpleSelection(Tessaron* engine) {
  SelectionRec* sel = NewSelection(engine);
  if (sel == nullptr) return nullptr;
  sel->first = SelectAllFirst;
  sel->next = SelectAllNext;
  sel->accept = IsTriangleInsideMask;
  sel->current = 1;
  return sel;
}

void TIN_DestroySelection(SelectionRec* sel) {
  // Iterative over the chain so that a long chain cannot exhaust the stack.
  while (sel != nullptr) {
    SelectionRec* linked = sel->linked;
    delete sel->visited;
    delete sel->pending;
    delete sel;
    sel = linked;
  }
}

int32_t SelectFloodFirst(SelectionRec* sel) {
  Tessaron* engine = sel->engine;
  if (sel->visited == nullptr)
    sel->visited = new TinBitmap();
  else if (sel->visited->GetNextSetBit(0) != 0)
    sel->visited->Reset();
  if (sel->pending == nullptr)
    sel->pending = new TinArray<TriangleSide>();
  else
    sel->pending->SetCount(0, false);
  sel->pendingCount = 0;
  const int t = sel->current;
  // A start outside the TIN (an empty TIN, a stale number) has no neighbours.
  if (t < 1 || t > engine->m_triangleCount) return t;
  sel->visited->SetBit(t);
  TriEdges e;
  engine->GetTriangleEdges(t, &e);
  for (int k = 1; k <= 3; ++k) QueueNeighbor(sel, t, k, e.edge[k - 1]);
  return t;
}

int32_t SelectFloodNext(SelectionRec* sel) {
  if (sel->pendingCount <= 0) return 0;
  const TriangleSide entry = sel->pending->GetElement(sel->pendingCount);
  --sel->pendingCount;
  TriEdges e;
  sel->engine->GetTriangleEdges(entry.triangle, &e);
  for (int k = 1; k <= 3; ++k)
    if (k != entry.side) QueueNeighbor(sel, entry.triangle, k, e.edge[k - 1]);
  return entry.triangle;
}

int32_t SelectBoxFirst(SelectionRec* sel) {
  const XYbox& b = *sel->box;
  const DDpoint centre{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  // Located by a walker of its own, not the engine's search hook: a box
  // selection then only reads the engine, and contour generators with a box
  // may work on several threads at once.
  TinLocator walker(sel->engine);
  const int found = walker.Locate(centre, sel->engine->GetSearchType())->triangle;
  int start = found >= 1 && found <= sel->engine->m_triangleCount ? found : 0;
  // The centre may lie beyond the hull or in a triangle the test refuses (a
  // box reaching over the edge of the TIN): flooding from there would miss
  // every overlapping triangle, so start from one that overlaps.
  if (start != 0 && sel->accept == IsTriangleInBox) {
    const TriangleSide c{start, 1};
    if (IsTriangleInBox(sel, &c, &c) == 0) start = 0;
  }
  if (start == 0 && sel->accept == IsTriangleInBox) start = FirstTriangleInBox(sel);
  if (start == 0) start = 1;
  sel->current = start;
  sel->first = SelectFloodFirst;
  return SelectFloodFirst(sel);
}

int32_t SelectAllFirst(SelectionRec* sel) {
  sel->current = 1;
  return 1;
}

int32_t SelectAllNext(SelectionRec* sel) {
  if (sel->current == 0) return 0;
  if (sel->current + 1 <= sel->engine->m_triangleCount) return ++sel->current;
  sel->current = 0;
  return 0;
}

int32_t SelectedFirst(SelectionRec* sel) {
  sel->current = sel->visited != nullptr ? static_cast<int32_t>(sel->visited->GetNextSetBit(0)) : 0;
  return sel->current;
}

int32_t SelectedNext(SelectionRec* sel) {
  if (sel->current == 0 || sel->visited == nullptr) return 0;
  sel->current = static_cast<int32_t>(sel->visited->GetNextSetBit(sel->current));
  return sel->current;
}

int IsTriangleInsideMask(SelectionRec* sel, const TriangleSide*, const TriangleSide* candidate) {
  return sel->engine->HasOutsideMask(candidate->triangle) ? 0 : 1;
}

int IsSegmentInBox(const DDpoint& p, const DDpoint& q, const XYbox& box) {
  const DDpoint& l = p.x <= q.x ? p : q;
  const DDpoint& r = p.x <= q.x ? q : p;
  if (l.x >= box.xmax || box.xmin >= r.x) return 0;
  if (r.x - l.x > 0) {
    const double m = (r.y - l.y) / (r.x - l.x);
    if (box.xmin > l.x) {
      const double y = l.y + m * (box.xmin - l.x);
      if (y >= box.ymin && y <= box.ymax) return 1;
    }
    if (r.x > box.xmax) {
      const double y = l.y + m * (box.xmax - l.x);
      if (y >= box.ymin && y <= box.ymax) return 1;
    }
  }
  const DDpoint& b = p.y <= q.y ? p : q;
  const DDpoint& t = p.y <= q.y ? q : p;
  if (b.y >= box.ymax || box.ymin >= t.y || !(t.y - b.y > 0)) return 0;
  const double n = (t.x - b.x) / (t.y - b.y);
  if (box.ymin > b.y) {
    const double x = b.x + n * (box.ymin - b.y);
    if (x >= box.xmin && x <= box.xmax) return 1;
  }
  if (t.y > box.ymax) {
    const double x = b.x + n * (box.ymax - b.y);
    if (x >= box.xmin && x <= box.xmax) return 1;
  }
  return 0;
}

int IsTriangleInBox(SelectionRec* sel, const TriangleSide*, const TriangleSide* candidate) {
  if (sel->box == nullptr) return 0;
  const XYbox& box = *sel->box;
  DDpoint p1, p2, p3;
  sel->engine->QueryTriangleXYs(candidate->triangle, p1, p2, p3);
  auto min3 = [](double a, double b, double c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
  auto max3 = [](double a, double b, double c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
  if (min3(p1.x, p2.x, p3.x) >= box.xmax || min3(p1.y, p2.y, p3.y) >= box.ymax ||
      box.xmin >= max3(p1.x, p2.x, p3.x) || box.ymin >= max3(p1.y, p2.y, p3.y))
    return 0;
  auto inBox = [&box](const DDpoint& p) {
    return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax;
  };
  if (inBox(p3) || inBox(p2) || inBox(p1)) return 1;
  const double d = (p2.y - p3.y) * (p3.x - p1.x) - (p2.x - p3.x) * (p3.y - p1.y);
  if (d <= 0) return 0;
  // Corner in triangle: the three barycentric numerators, in order; the first
  // that is not strictly positive decides.
  const DDpoint corners[2] = {{box.xmin, box.ymin}, {box.xmax, box.ymax}};
  for (int i = 0; i < 2; ++i) {
    const DDpoint& c = corners[i];
    const double a = (c.y - p3.y) * (p2.x - p3.x) - (c.x - p3.x) * (p2.y - p3.y);
    double first = a;
    if (a > 0) {
      const double b = (c.y - p3.y) * (p3.x - p1.x) - (c.x - p3.x) * (p3.y - p1.y);
      first = b;
      if (b > 0) {
        const double m = d - a - b;
        first = m;
        if (m > 0) return 1;
      }
    }
    if (first < 0) break;  // outside: the sides decide
    if (i == 1) return 1;  // on a side line at the second corner
  }
  if (IsSegmentInBox(p1, p2, box) || IsSegmentInBox(p2, p3, box) || IsSegmentInBox(p3, p1, box)) return 1;
  return 0;
}

SelectionRec* Tessaron::GetSelection() {
  SelectionRec* sel = NewSelection(this);
  if (sel == nullptr) return nullptr;
  sel->visited = new TinBitmap();
  if (m_selection != nullptr && !m_selection->Clone(*sel->visited)) {
    TIN_DestroySelection(sel);
    tessaron::internal::ThrowFds(TinFdsOutOfMemory);
  }
  sel->first = SelectedFirst;
  sel->next = SelectedNext;
  sel->accept = IsTriangleInsideMask;
  return sel;
}

TinErr Tessaron::SelectInsideTriangles() {
  if (m_selection == nullptr) m_selection = new TinBitmap();
  m_selectedTriangleCount = 0;
  for (int t = 1; t <= m_triangleCount; ++t) {
    if (m_selection->GetBit(t) != 0) continue;
    if (!HasOutsideMask(t) && !IsZLessTriangle(t)) {
      m_selection->SetBit(t);
      ++m_selectedTriangleCount;
    }
  }
  return TinOk;
}

void Tessaron::ClearTriangleSelection() {
  if (m_selection != nullptr) {
    m_selection->Close();
    delete m_selection;
  }
  m_selection = nullptr;
  m_selectedTriangleCount = 0;
}
