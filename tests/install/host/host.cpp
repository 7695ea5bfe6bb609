// A host program built against the installed package: two triangles and
// their adjacency written through the record accessors, then the fan of
// edges around a shared node.
#include <tessaron/tessaron.h>

#include <cstdio>

int main() {
  TinEditErrorLog log;
  Tessaron engine(&log);
  const DDDpoint nodes[4] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 3}, {0, 1, 2}};
  for (int i = 0; i < 4; ++i) engine.PutNodeXYZ(i + 1, &nodes[i]);
  const TriNodes t1{{1, 3, 2}}, t2{{1, 4, 3}};  // clockwise
  engine.PutTriangleNodes(1, &t1);
  engine.PutTriangleNodes(2, &t2);
  const TriNeighbor n1[3] = {{0, 0}, {2, 1}, {0, 0}};  // side 2 of 1 is side 1 of 2
  const TriNeighbor n2[3] = {{1, 2}, {0, 0}, {0, 0}};
  engine.PutRegularTriangleEdges(1, n1);
  engine.PutRegularTriangleEdges(2, n2);
  int nodeCount = 4, triangleCount = 2;
  engine.PutEnvironment(TinEnv_NodeCount, &nodeCount);
  engine.PutEnvironment(TinEnv_TriangleCount, &triangleCount);

  TinSimpleArray<TriangleSide> fan(8, 8);
  const TriangleSide start{1, 2};  // node 1 -> node 3
  if (engine.QueryEdgeFan(start, false, fan) != TinOk) return 1;
  std::printf("edges around node 1:");
  for (int i = 1; i <= fan.GetCount(); ++i) std::printf(" (%d,%d)", fan.Get(i).triangle, fan.Get(i).side);
  std::printf("\n");
  return fan.GetCount() == 3 ? 0 : 1;
}
