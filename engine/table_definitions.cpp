/*
 * Translates the field and index headers of an open table into the definition lists that describe
 * it. Both readers clear their list first and refill it in stored order. The record id is no
 * stored field, so each treats it separately.
 */
#include "engine/table_definitions.h"

#include "engine/data_manager.h"

namespace vl {

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ';';
    text += name;
  }
  return text;
}

}  // namespace

// Takes the terminator off the stored size: an ftString of 21 bytes gives 20. For ftWideString the
// result is still in bytes, so 42 gives 40.
int32_t DeclaredSize(const TFieldHeader& header) {
  switch (header.DataType) {
    case ftString: return header.Size - 1;
    case ftWideString: return header.Size - 2;
    case ftBytes: return header.Size;
    default: return 0;
  }
}

void ReadFieldDefs(const TQuorDataManager& manager, TFieldDefs& defs) {
  defs.Clear();
  for (const TFieldHeader& header : manager.Table().Fields)
    defs.Add(header.Name, header.DataType, DeclaredSize(header), header.Required);
  if (manager.Header().RecordIdMode == kRecordIdShown)
    defs.Add(manager.Header().RecordIdFieldName, ftAutoInc, 0, false);
}

void ReadIndexDefs(TQuorDataManager& manager, TIndexDefs& defs) {
  defs.Clear();
  const TTableFile& table = manager.Table();
  const std::string& id_name = manager.Header().RecordIdFieldName;
  TTableIndexes& indexes = manager.Indexes();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const IndexHeaderType& header = indexes.Header(i);
    TIndexOptions options;
    if (header.AllCaseInsensitive) options.Include(ixCaseInsensitive);
    if (header.AllDescending) options.Include(ixDescending);
    if ((header.IndexOptions & (1u << ixPrimary)) != 0) options.Include(ixPrimary);
    // Field number -1 stands for the record id. When the id is hidden, an index that starts with
    // it is not reported as unique.
    const bool on_id = !header.FieldNumbers.empty() && header.FieldNumbers[0] == -1;
    if ((header.IndexOptions & (1u << ixUnique)) != 0 &&
        (manager.Header().RecordIdMode == kRecordIdShown || !on_id))
      options.Include(ixUnique);
    std::vector<std::string> names, desc, case_ins;
    for (size_t k = 0; k < header.FieldNumbers.size(); ++k) {
      const int32_t field_no = header.FieldNumbers[k];
      // Skips the lookup below, where a negative number would index outside Fields; the id is
      // therefore never listed as descending or case-insensitive.
      if (field_no < 0) {
        names.push_back(id_name);
        continue;
      }
      const std::string& name = table.Fields[static_cast<size_t>(field_no)].Name;
      names.push_back(name);
      // The bits go by position k within the index, not by field number.
      if (!header.AscendingBit(static_cast<int32_t>(k))) desc.push_back(name);
      if (header.CaseInsensitiveBit(static_cast<int32_t>(k))) case_ins.push_back(name);
    }
    TIndexDef& def = defs.Add(header.Name, JoinNames(names), options);
    def.SetDescFields(JoinNames(desc));
    def.SetCaseInsFields(JoinNames(case_ins));
  }
}

}  // namespace vl
