// Modifier-key state the view-operation rules read. The host, which owns the
// window and its input events, sets it as keys go down and up.
#pragma once

#include "platform/export.h"

namespace ulv::plat {

enum class Key { Shift, Control, Alt };

ULV_API void SetKeyDown(Key key, bool down);
// True while the host reports the key held.
ULV_API bool IsKeyDown(Key key);

}  // namespace ulv::plat
