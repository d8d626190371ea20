/*
 * Keeps index definitions in an owned list where adding and renaming share one check for duplicate
 * names. Both ways of adding end in AddIndexDef, which stores a copy and ties it to this list, so
 * the caller's object stays independent. Lookups by name return the first match in list order.
 */
#include "platform/index_def.h"

#include "platform/data_set.h"
#include "platform/database_error.h"
#include "platform/text.h"

namespace vl {

// owner_ is not copied: the copy is not an item of the source's list, and AddIndexDef sets the
// owner of the one it stores.
TIndexDef::TIndexDef(const TIndexDef& other)
    : name_(other.name_),
      fields_(other.fields_),
      options_(other.options_),
      desc_fields_(other.desc_fields_),
      case_ins_fields_(other.case_ins_fields_) {}

TIndexDef& TIndexDef::operator=(const TIndexDef& other) {
  if (this != &other) {
    // SetName comes first because it can raise on a duplicate name, and the target is then still
    // unchanged. The target also keeps its own owner.
    SetName(other.name_);
    fields_ = other.fields_;
    options_ = other.options_;
    desc_fields_ = other.desc_fields_;
    case_ins_fields_ = other.case_ins_fields_;
  }
  return *this;
}

void TIndexDef::SetName(std::string_view name) {
  if (owner_ != nullptr) owner_->CheckUnique(name, this);
  name_ = name;
}

void TIndexDefs::CheckUnique(std::string_view name, const TIndexDef* except) const {
  if (name.empty()) return;
  for (const auto& item : items_) {
    // An item is not compared with itself, so changing only the case of its name works.
    if (item.get() != except && SameText(item->Name(), name)) {
      throw EDatabaseError("Duplicate name '" + std::string(name) + "' in TIndexDefs");
    }
  }
}

TIndexDef& TIndexDefs::Add(std::string_view name, std::string_view fields,
                           TIndexOptions options) {
  return AddIndexDef(TIndexDef(std::string(name), std::string(fields), options));
}

TIndexDef& TIndexDefs::AddIndexDef(const TIndexDef& def) {
  // Checked before anything is stored, so a duplicate leaves the list as it was.
  CheckUnique(def.Name(), nullptr);
  auto item = std::make_unique<TIndexDef>(def);
  item->owner_ = this;
  items_.push_back(std::move(item));
  return *items_.back();
}

// The indexing is done only for its range check; erase has none.
void TIndexDefs::Delete(int index) {
  (void)(*this)[index];
  items_.erase(items_.begin() + index);
}

void TIndexDefs::Clear() { items_.clear(); }

void TIndexDefs::Assign(const TIndexDefs& source) {
  // Without this test, Clear would destroy the very items to be copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) AddIndexDef(*item);
}

TIndexDef& TIndexDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<size_t>(index)];
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameText(items_[i]->Name(), name)) return static_cast<int>(i);
  }
  return -1;
}

TIndexDef* TIndexDefs::FindDef(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

TIndexDef& TIndexDefs::Find(std::string_view name) const {
  TIndexDef* def = FindDef(name);
  if (def == nullptr) DatabaseError("Index '" + std::string(name) + "' not found", data_set_);
  return *def;
}

void TIndexDefs::Update() {
  // Unlike TFieldDefs::Update, this asks the dataset on every call, whatever updated_ says.
  if (data_set_ != nullptr) data_set_->UpdateIndexDefs();
  updated_ = true;
}

}  // namespace vl
