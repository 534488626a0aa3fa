// The parts of the drawer's overlay pass (UlvOpenGLDraw::OnDrawNonModel,
// render/non_model_draw.cpp) that are plain computations.
#pragma once

#include <cstdint>

namespace ulv {

class UlvViewInterface;

// The loading progress of view's models: per hundredth of the files, the
// least cached share over the models (1.0 = that hundredth of every model's
// file is in its cache). A model counts only when it is opened read-only
// with a base file; others (writable models, models without a manager)
// count as fully cached, so with no such model every cell is 1.0.
void UlvCollectProgressCells(const UlvViewInterface& view, double (&cells)[100]);

// Where the debug sprite (332 x 70 pixels) lies at nowMs in a viewport of
// width x height pixels (its top-left corner, y down): it bounces between
// the viewport's edges, moving one pixel every 10 ms on each axis. False,
// with x and y unchanged, when the viewport is no wider than 342 or no
// higher than 80 pixels.
bool UlvDebugSpritePosition(int32_t width, int32_t height, uint32_t nowMs, int32_t& x, int32_t& y);

}  // namespace ulv
