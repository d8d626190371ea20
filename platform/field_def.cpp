/*
 * Keeps field definitions in an owned list where adding and renaming share one check for duplicate
 * names. Lookups scan the list in order, and a definition finds its number from its place there,
 * so nothing is renumbered after a deletion: once index 0 is deleted, the definition that was
 * number 2 answers 1.
 */
#include "platform/field_def.h"

#include "platform/data_set.h"
#include "platform/database_error.h"
#include "platform/text.h"

namespace vl {

void TFieldDef::SetName(std::string_view name) {
  if (owner_ != nullptr) owner_->CheckUnique(name, this);
  name_ = name;
}

int TFieldDef::FieldNo() const {
  if (owner_ == nullptr) return 0;
  for (int i = 0; i < owner_->Count(); ++i) {
    if (&(*owner_)[i] == this) return i + 1;
  }
  return 0;
}

void TFieldDefs::CheckUnique(std::string_view name, const TFieldDef* except) const {
  // Empty names are exempt, so several unnamed definitions can coexist.
  if (name.empty()) return;
  for (const auto& item : items_) {
    // Skipping except lets a definition be renamed to its own name in another case.
    if (item.get() != except && SameText(item->Name(), name)) {
      throw EDatabaseError("Duplicate name '" + std::string(name) + "' in TFieldDefs");
    }
  }
}

TFieldDef& TFieldDefs::Add(std::string_view name, TFieldType type, int32_t size, bool required) {
  CheckUnique(name, nullptr);
  // The constructor is private, so make_unique could not call it.
  items_.push_back(std::unique_ptr<TFieldDef>(
      new TFieldDef(this, std::string(name), type, size, required)));
  return *items_.back();
}

// The indexing is done only for its range check; erase has none.
void TFieldDefs::Delete(int index) {
  (void)(*this)[index];
  items_.erase(items_.begin() + index);
}

void TFieldDefs::Clear() { items_.clear(); }

void TFieldDefs::Assign(const TFieldDefs& source) {
  // Without this test, Clear would empty the source before it is copied.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TFieldDef& def = source[i];
    Add(def.Name(), def.DataType(), def.Size(), def.Required());
  }
}

TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<size_t>(index)];
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameText(items_[i]->Name(), name)) return static_cast<int>(i);
  }
  return -1;
}

TFieldDef* TFieldDefs::FindDef(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

TFieldDef& TFieldDefs::Find(std::string_view name) const {
  TFieldDef* def = FindDef(name);
  if (def == nullptr) DatabaseError("Field '" + std::string(name) + "' not found", data_set_);
  return *def;
}

void TFieldDefs::Update() {
  if (!updated_ && data_set_ != nullptr) data_set_->InitFieldDefs();
  // Set last, so if InitFieldDefs throws, the next call tries again.
  updated_ = true;
}

}  // namespace vl
