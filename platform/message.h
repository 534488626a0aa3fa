// Message boxes. The library shows a message in one place (a container that
// cannot be built); the host decides how: it installs a handler. Without one
// the text goes to the default sink (the diagnostic log, once the foundation
// layer installs it) and to standard error.
#pragma once

#include <functional>

#include "platform/export.h"

namespace ulv::plat {

using MessageBoxHandler = std::function<void(const char* text, const char* caption)>;

// Installs the host's handler (an empty function restores the default).
ULV_API void SetMessageBoxHandler(MessageBoxHandler handler);
// Where the default handler writes besides standard error.
ULV_API void SetDefaultMessageSink(std::function<void(const char* text)> sink);
ULV_API void ShowMessageBox(const char* text, const char* caption = "");

}  // namespace ulv::plat
