#include "document/data_space_event_listener.h"

namespace ulv {

// Out of line: the class's virtual table lives in the library.
UlvDataSpaceEventListener::~UlvDataSpaceEventListener() = default;

bool UlvDataSpaceEventListener::OnExecTetherwayProc(const std::vector<std::pair<void*, CString>>&) { return true; }

}  // namespace ulv
