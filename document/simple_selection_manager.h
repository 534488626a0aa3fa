// UlvSimpleSelectionManager: the free set of simple selections (picked
// elements with their picked points, across views and models) that the
// host fills from simple picks and the drawer highlights. One lives inside
// the data space (UlvDataSpace::GetSimpleSelectionManager).
//
// Lookup indexes for the drawer's per-element question are built on demand
// and narrow step by step: the selections by view, the cached view's by
// model, the cached model's by tree key, the cached key's by (kind, id).
// Every change of the set goes through ModifySelection, which drops them.
// Simple selections are never part of snapshots: the data space empties
// them whenever a model or view opens or closes and before undo and redo.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "document/id_index.h"
#include "document/selection.h"
#include "platform/export.h"

namespace ulv {

class UlvModelStatus;
class UlvViewStatus;

class ULV_API UlvSimpleSelectionManager {
 public:
  virtual ~UlvSimpleSelectionManager();
  UlvSimpleSelectionManager(const UlvSimpleSelectionManager&) = delete;
  UlvSimpleSelectionManager& operator=(const UlvSimpleSelectionManager&) = delete;

  const std::set<UlvSimpleSelection>& GetSelection() const { return m_setSelection; }
  // The set for changes; drops the indexes.
  std::set<UlvSimpleSelection>& ModifySelection();
  // The stored selection with this view, model, tree key, kind and id, or
  // null. The pointer lives until the next ModifySelection.
  const UlvSimpleSelection* GetSelectedElement(UlvViewStatus* view, UlvModelStatus* model, uint32_t treeKey,
                                               uint32_t kind, uint64_t id);
  // Empties the set.
  void ResetInstance();

 private:
  friend class UlvDataSpace;

  using SelectionList = std::vector<const UlvSimpleSelection*>;

  UlvSimpleSelectionManager() = default;

  void ClearCache();

  std::set<UlvSimpleSelection> m_setSelection;
  std::map<UlvViewStatus*, SelectionList> m_mapByView;
  UlvViewStatus* m_pCachedView = nullptr;
  std::map<UlvModelStatus*, SelectionList> m_mapByModel;
  UlvModelStatus* m_pCachedModel = nullptr;
  std::map<uint32_t, SelectionList> m_mapByKey;
  uint32_t m_uCachedKey = 0;
  // By kind (a few at most), then by id.
  std::vector<std::pair<uint32_t, UlvIdIndex<const UlvSimpleSelection>>> m_vByElement;
  // Which of the cached view, model and key the indexes were built for.
  bool m_bViewCached = false;
  bool m_bModelCached = false;
  bool m_bKeyCached = false;
};

}  // namespace ulv
