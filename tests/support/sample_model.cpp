#include "tests/support/sample_model.h"

namespace ulv::test {

void FillUnitCube(UlvMemoryBlockFaceEdge* record) {
  record->InitializeDisplayHead(1);
  record->ClearFace();
  record->ClearEdge();
  const float box[6] = {0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 6; ++i) record->m_node.box.v[i] = box[i];

  // Face k lies on axis a = k / 2 at side s = k % 2; u and v are the other
  // two axes in cyclic order, so (u, v, a) is right-handed and the corners
  // run counter-clockwise seen from outside.
  for (uint32_t k = 0; k < kSampleFaceNum; ++k) {
    const uint32_t a = k / 2, s = k % 2, u = (a + 1) % 3, v = (a + 2) % 3;
    UlvFaceDispPolygon* face = record->PushBackFace();
    *face = UlvFaceDispPolygon();
    face->kind = 10001;
    face->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
    face->color.rgba = 0x203040FFu + (k << 24);
    face->id = kSampleFirstFaceId + k;
    face->vertexNum = 4;
    face->triangleNum = 2;
    face->indexWidth = 1;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
      const int corner = s == 1 ? c : 3 - c;
      float p[3];
      p[a] = static_cast<float>(s);
      p[u] = corners[corner][0];
      p[v] = corners[corner][1];
      face->coords.insert(face->coords.end(), p, p + 3);
      float n[3] = {0, 0, 0};
      n[a] = s == 1 ? 1.0f : -1.0f;
      face->normals.insert(face->normals.end(), n, n + 3);
    }
    face->indices = {0, 1, 2, 0, 2, 3};
  }
  // The four edges along each axis, at the four corners of the other two.
  for (uint32_t k = 0; k < kSampleEdgeNum; ++k) {
    const uint32_t a = k / 4, u = (a + 1) % 3, v = (a + 2) % 3;
    UlvEdgeDispLine* edge = record->PushBackEdge();
    *edge = UlvEdgeDispLine();
    edge->kind = 10002;
    edge->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
    edge->color.rgba = 0x000000FFu + (k << 8);
    edge->id = kSampleFirstEdgeId + k;
    edge->vertexNum = 2;
    for (int end = 0; end < 2; ++end) {
      float p[3];
      p[a] = static_cast<float>(end);
      p[u] = static_cast<float>(k % 2);
      p[v] = static_cast<float>(k / 2 % 2);
      edge->coords.insert(edge->coords.end(), p, p + 3);
    }
  }
  record->m_base.recordNum = kSampleFaceNum + kSampleEdgeNum;
}

}  // namespace ulv::test
