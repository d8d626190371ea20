// TBrxQuorDbLookupLists: the named lists of text lines that fill the
// program's drop-down lists (account types, categories, login IDs) and the
// hidden new-record defaults, kept one record per list in the user file's
// table "Lists".
//
// Stored form: the field ListNameFieldName ("List_Name", string of 25) holds
// the list's name, matched without case; the memo ListFieldName ("List")
// holds the lines joined with CR LF.
//
// Reading and writing do nothing while the table is closed, except that
// GetLookupList of a list without a record raises.
//
// Ownership: owns its definitions.
// Thread use: the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_table.h"
#include "lib/string_list.h"
#include "lib/ui/lookup_list_store.h"

class QWidget;

namespace vl {

enum class TLookupListType : uint8_t { lltList, lltNameValue, lltRecentList };

struct TBrxLookupListDef {
  std::string ListName;
  std::string ListDisplayName;  // empty: ListName
  std::vector<std::string> DefaultList;
  std::string DefaultItem;  // stored; nothing reads it
  bool HasDefaultList = false;
  int32_t MaxLength = 0;  // stored; nothing reads it
  bool Sorted = true;
  bool IsNameValueList = false;
  TLookupListType LookupListType = TLookupListType::lltList;
  bool Hidden = false;
  int32_t MaxItems = 0;  // for a recent list, the most lines kept (0: no limit)

  const std::string& DisplayName() const {
    return ListDisplayName.empty() ? ListName : ListDisplayName;
  }
};

class TBrxLookupListDefs {
 public:
  TBrxLookupListDef& Add(TBrxLookupListDef def);
  size_t Count() const { return defs_.size(); }
  TBrxLookupListDef& operator[](size_t index) { return *defs_.at(index); }
  const TBrxLookupListDef& operator[](size_t index) const { return *defs_.at(index); }
  // The definition named so (without case), or nullptr.
  TBrxLookupListDef* FindDef(std::string_view name) const;
  // Appends the definition's default lines to list.
  static void AddDefaultLines(const TBrxLookupListDef& def, TBrxStringList& list);

 private:
  std::vector<std::unique_ptr<TBrxLookupListDef>> defs_;
};

// Keeps the first n lines (keep_last false) or the last n lines; nothing
// when the list has at most n lines (or n is negative).
void TrimListCount(TBrxStringList& list, int32_t n, bool keep_last);
// Trims every line and drops every line without a name before "=".
void CleanNameValueList(TBrxStringList& list);
// Replaces the lines by the names of the lines that have one.
void NameValueNames(TBrxStringList& list);
// Sorts the lines without case (stable).
void SortListText(TBrxStringList& list);

class TBrxQuorDbLookupLists : public TAppTable, public LookupListStore {
 public:
  explicit TBrxQuorDbLookupLists(TComponent* owner = nullptr);

  TBrxLookupListDefs& LookupListDefs() { return defs_; }
  std::string ListNameFieldName = "List_Name";
  std::string ListFieldName = "List";
  char BlankItemChar = '*';  // stored; nothing reads it

  // LookupListStore
  bool HasLookupList(std::string_view name) override;
  void AddListItem(std::string_view name, std::string_view value, std::string_view extra) override;

  // The list for display: the stored lines (names only for a name=value
  // list, sorted when the definition says so), first_item on top, and a
  // blank line above that when add_blank. Raises when the list has no record.
  void GetLookupList(std::string_view name, TBrxStringList& strings, bool add_blank,
                     std::string_view first_item);
  // strings := the stored lines; unchanged when the record is missing.
  void LoadList(TBrxStringList& strings, std::string_view name);
  // Stores the lines in the list's record (appended when missing and create).
  void SaveList(const TBrxStringList& strings, std::string_view name, bool create);
  void EnsureListRecord(std::string_view name);
  void EnsureList(std::string_view name);
  void EnsureAllLists();
  void RestoreDefaultList(std::string_view name);
  void RestoreAllDefaultLists();
  // The definition's default lines (the name must be defined).
  const std::vector<std::string>& GetDefaultList(std::string_view name);
  void GetListNames(std::vector<std::string>& list, bool include_hidden) const;
  // value := default_value, or the value of name's line in the list.
  void GetListValue(std::string_view list_name, std::string_view name, std::string& value,
                    std::string_view default_value);
  void SetListValue(std::string_view list_name, std::string_view name, std::string_view value);
  // For a recent list: MaxItems := n, keeping the stored list's last n lines.
  void SetMaxItems(std::string_view name, int32_t n);

  // The editing dialogs (app/lookup_list_dlgs.cpp). EditLookupLists runs
  // the list chooser; each is true when a list was stored.
  bool EditLookupLists(bool include_hidden, QWidget* owner);
  // The editor of the list's kind; false for an undefined name.
  bool EditList(std::string_view name, QWidget* control);
  bool EditPlainList(std::string_view name, QWidget* control);
  bool EditNameValueList(std::string_view name, QWidget* owner);

 private:
  // Moves to the list's record; false when there is none (or closed).
  bool FindListRecord(std::string_view name);

  TBrxLookupListDefs defs_;
};

}  // namespace vl
