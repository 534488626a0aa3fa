#include "document/draw_object.h"

namespace ulv {

// Out of line: the class's virtual table lives in the library. The static
// forwarding members are defined by the drawing layer.
UlvDrawObject::~UlvDrawObject() = default;

}  // namespace ulv
