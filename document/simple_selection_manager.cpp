/*
 * Finds the stored selection for a view, model, tree key, kind and id by narrowing through indexes
 * of pointers into m_setSelection. GetSelectedElement remembers the last view, model and key and
 * rebuilds from the first level that differs, so asking element by element under one key costs a
 * short scan and an id lookup. ModifySelection must be called anew before each batch of changes,
 * because erasing from the set would leave built indexes pointing at freed elements.
 */
#include "document/simple_selection_manager.h"


namespace ulv {

namespace {

// Empties to, then groups the selections that from lists under key by
// by(selection).
template <class From, class Key, class To, class By>
void Regroup(const From& from, const Key& key, To& to, By by) {
  to.clear();
  auto it = from.find(key);
  // A key without selections leaves to empty, and the caller caches that result as well.
  if (it == from.end()) return;
  for (const UlvSimpleSelection* s : it->second) to[by(s)].push_back(s);
}

}  // namespace

UlvSimpleSelectionManager::~UlvSimpleSelectionManager() = default;

std::set<UlvSimpleSelection>& UlvSimpleSelectionManager::ModifySelection() {
  ClearCache();
  return m_setSelection;
}

void UlvSimpleSelectionManager::ResetInstance() { ModifySelection().clear(); }

void UlvSimpleSelectionManager::ClearCache() {
  m_mapByView.clear();
  m_mapByModel.clear();
  m_mapByKey.clear();
  m_vByElement.clear();
  m_pCachedView = nullptr;
  m_pCachedModel = nullptr;
  m_uCachedKey = 0;
  // Null and 0 are looked up like other keys, so these flags, not the reset values above, mark a
  // level as unbuilt.
  m_bViewCached = m_bModelCached = m_bKeyCached = false;
}

const UlvSimpleSelection* UlvSimpleSelectionManager::GetSelectedElement(UlvViewStatus* view, UlvModelStatus* model,
                                                                        uint32_t treeKey, uint32_t kind,
                                                                        uint64_t id) {
  if (m_setSelection.empty()) return nullptr;
  // With selections present, an empty map can only mean that the indexes were dropped.
  if (m_mapByView.empty()) {
    for (const UlvSimpleSelection& s : m_setSelection) m_mapByView[s.m_pView].push_back(&s);
  }
  // A changed view rebuilds every narrower index, and a changed model the
  // key and element indexes, even where the narrower key is unchanged.
  bool rebuild = false;
  if (!m_bViewCached || view != m_pCachedView) {
    Regroup(m_mapByView, view, m_mapByModel, [](const UlvSimpleSelection* s) { return s->m_pModel; });
    m_pCachedView = view;
    m_bViewCached = true;
    rebuild = true;
  }
  if (rebuild || !m_bModelCached || model != m_pCachedModel) {
    Regroup(m_mapByModel, model, m_mapByKey, [](const UlvSimpleSelection* s) { return s->m_uTreeKey; });
    m_pCachedModel = model;
    m_bModelCached = true;
    rebuild = true;
  }
  if (rebuild || !m_bKeyCached || treeKey != m_uCachedKey) {
    m_vByElement.clear();
    auto it = m_mapByKey.find(treeKey);
    if (it != m_mapByKey.end()) {
      // The set's order groups one key's selections by kind.
      for (const UlvSimpleSelection* s : it->second) {
        // Kinds 1, 1, 2 give two entries. If a kind came back after another, its second entry
        // would never be reached by the search below.
        if (m_vByElement.empty() || m_vByElement.back().first != s->m_uKind) {
          m_vByElement.emplace_back(s->m_uKind, UlvIdIndex<const UlvSimpleSelection>());
        }
        m_vByElement.back().second.Add(s->m_u64Id, s);
      }
    }
    m_uCachedKey = treeKey;
    m_bKeyCached = true;
  }
  for (auto& [indexKind, index] : m_vByElement) {
    if (indexKind == kind) return index.Find(id);
  }
  return nullptr;
}

}  // namespace ulv
