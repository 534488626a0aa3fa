// PENDING stubs (never committed)
#include "render/open_gl_draw.h"
namespace ulv {
// Two UlvOpenGLDraw drawing methods that draw nothing and report true whatever they are given.
bool UlvOpenGLDraw::DrawPartInstanceWithOccQuery(std::vector<ToBeDrawPartInstanceInfo>&, st_SeparateDrawPhase&) { return true; }
bool UlvOpenGLDraw::DrawFaceEdge(UlvOutOfCoreTreeNode*, bool) { return true; }
}
