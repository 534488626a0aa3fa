/*
 * Shows a message through the handler the host installed, falling back to the sink and standard
 * error. The setters replace one function each under the shared mutex; ShowMessageBox copies both
 * under it and calls the copies afterwards.
 */
#include "platform/message.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace ulv::plat {

namespace {

struct MessageState {
  std::mutex mutex;
  MessageBoxHandler handler;
  std::function<void(const char*)> sink;
};

MessageState& State() {
  // Never deleted, so messages still work while static objects are being destroyed at exit.
  static auto* state = new MessageState();  // lives to the process end
  return *state;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().handler = std::move(handler);
}

void SetDefaultMessageSink(std::function<void(const char* text)> sink) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().sink = std::move(sink);
}

void ShowMessageBox(const char* text, const char* caption) {
  if (!text) text = "";
  if (!caption) caption = "";
  // Call outside the lock: a handler may show another message or install a handler.
  MessageBoxHandler handler;
  std::function<void(const char*)> sink;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    handler = State().handler;
    sink = State().sink;
  }
  if (handler) {
    handler(text, caption);
    return;
  }
  // The sink gets the text alone; the caption goes only to standard error.
  if (sink) sink(text);
  if (*caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

}  // namespace ulv::plat
