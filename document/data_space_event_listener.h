// UlvDataSpaceEventListener: the host's listener of model events. The data
// space lists listeners in the order added (a listener added twice is called
// twice) without owning them; each event is told to the listeners listed
// when it starts, skipping any removed meanwhile, so a listener may add or
// remove listeners, itself included, while it is called.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvModelStatus;

class ULV_API UlvDataSpaceEventListener {
 public:
  UlvDataSpaceEventListener() = default;
  UlvDataSpaceEventListener(const UlvDataSpaceEventListener&) = default;
  UlvDataSpaceEventListener& operator=(const UlvDataSpaceEventListener&) = default;
  virtual ~UlvDataSpaceEventListener();

  // At the end of a successful UlvDataSpace::OpenModel, with the model, its
  // path and the text and number of the open option.
  virtual void OnModelOpened(UlvModelStatus* model, const CString& fileName, const CString& text,
                             int64_t number) = 0;
  // At the start of UlvDataSpace::CloseModel, after its checks, while the
  // model is still open.
  virtual void OnModelClosing(UlvModelStatus* model) = 0;
  // Never called by the library.
  virtual void OnReserved3() = 0;
  virtual void OnReserved4() = 0;
  virtual void OnReserved5() = 0;
  virtual void OnReserved6() = 0;

 protected:
  friend class UlvDataSpace;

  // After a snapshot save has started optimiser processes: one (launch
  // record, final file name) pair per started process. The default does
  // nothing and returns true.
  virtual bool OnExecTetherwayProc(const std::vector<std::pair<void*, CString>>& launches);
};

}  // namespace ulv
