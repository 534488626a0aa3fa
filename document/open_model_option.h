// The options of UlvDataSpace::OpenModel.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

struct ULV_API UlvOpenModelOption {
  // All defaults.
  UlvOpenModelOption() = default;
  explicit UlvOpenModelOption(bool deleteOnClose, void* image = nullptr, uint64_t imageSize = 0,
                              bool writable = false, const CString& text = CString())
      : m_bDeleteOnClose(deleteOnClose), m_pImage(image), m_u64ImageSize(imageSize), m_bWritable(writable),
        m_csText(text) {}

  // Delete the model's file when the model is closed.
  bool m_bDeleteOnClose = false;
  // A model image in memory to open in place of the file (not owned; it
  // must outlive the model), and its size in bytes.
  void* m_pImage = nullptr;
  uint64_t m_u64ImageSize = 0;
  // Open read-write and unshared, storing changes into the file.
  bool m_bWritable = false;
  // A text and a number handed to the listeners when the model has opened.
  // The number is -1 after construction and is set by assignment only.
  CString m_csText;
  int64_t m_i64Number = -1;
};

}  // namespace ulv
