// What the bound-control routines need of the application's lookup lists
// (the lists of values that fill combo boxes, kept in the user file): the
// lookup-lists component implements it.
//
// Thread use: the GUI thread only.
#pragma once

#include <string_view>

namespace vl {

class LookupListStore {
 public:
  virtual ~LookupListStore() = default;
  // A list of that name is defined.
  virtual bool HasLookupList(std::string_view name) = 0;
  // Adds value to the list name by the list's kind (nothing for an empty
  // value or a value the list already holds); extra is the value of a
  // name=value list.
  virtual void AddListItem(std::string_view name, std::string_view value,
                           std::string_view extra) = 0;
};

}  // namespace vl
