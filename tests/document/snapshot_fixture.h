// Snapshot tests over two copies of the sample model opened read-only into
// one view; a model's "mark" is the draw level count of its model note, a
// field the tests change and read back through the block layer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/view.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "tests/document/document_fixture.h"

namespace ulv::test {

class SnapShotTest : public DocumentTest {
 protected:
  void SetUp() override {
    m_pA = Open(WriteSample("a.ulv", &m_at), {m_view.GetViewStatus()});
    m_pB = Open(WriteSample("b.ulv"), {m_view.GetViewStatus()});
    ASSERT_NE(m_pA, nullptr);
    ASSERT_NE(m_pB, nullptr);
  }

  // The model's note block, or null.
  UlvModelNote* Note(const UlvModelStatus* model) const {
    return dynamic_cast<UlvModelNote*>(UlvOutOfCoreManager::GetOutOfCoreData(model->GetKey()->GetKey(), m_at.note));
  }
  // The mark as the block layer reads it now; 0 when the note cannot be read.
  uint32_t Mark(const UlvModelStatus* model) const {
    UlvModelNote* note = Note(model);
    const UlvMemoryBlockModelNote* record = note != nullptr ? note->GetModelNote() : nullptr;
    return record != nullptr ? record->GetDrawLevelCount() : 0;
  }
  // Changes the mark in place (the note keeps its size, so its record does
  // not move).
  void SetMark(const UlvModelStatus* model, uint32_t mark) const {
    UlvModelNote* note = Note(model);
    ASSERT_NE(note, nullptr);
    UlvMemoryBlockModelNote* record = note->ModifyModelNote();
    ASSERT_NE(record, nullptr);
    record->m_iNoteWord[6] = mark;
  }

  UlvView m_view{nullptr, false};
  SampleModelPositions m_at;
  UlvModelStatus* m_pA = nullptr;
  UlvModelStatus* m_pB = nullptr;
};

}  // namespace ulv::test
