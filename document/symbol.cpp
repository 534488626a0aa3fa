#include "document/symbol.h"

namespace ulv {

// Out of line: the symbol's virtual table lives in the library.
UlvSymbol::~UlvSymbol() = default;

}  // namespace ulv
