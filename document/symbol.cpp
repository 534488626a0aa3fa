#include "document/symbol.h"

#include "document/view_interface.h"

namespace ulv {

// Out of line: the symbol's virtual table lives in the library. A symbol
// the host deletes while a view lists it leaves that view's set, so the
// view never draws a freed symbol.
UlvSymbol::~UlvSymbol() { UlvViewInterface::ForgetSymbol(this); }

}  // namespace ulv
