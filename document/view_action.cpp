#include "document/view_action.h"

namespace ulv {

// Out of line: the class's virtual table lives in the library.
UlvViewAction::~UlvViewAction() = default;

}  // namespace ulv
