// TQuorTable::ImportTable: a new table from any dataset, with the source's
// field types mapped, its indexes where their fields came along, its
// records and record ids.
#include <algorithm>
#include <cctype>

#include "base/tbl_value.h"
#include "engine/blob_value.h"
#include "engine/table_work.h"
#include "platform/blob_fields.h"
#include "platform/data_source.h"
#include "platform/text.h"

namespace vl {

namespace {

// Counted in bytes; the cut may fall lower so that it does not split a UTF-8 character.
constexpr size_t kMaxImportedNameLength = 253;

std::string Lower(std::string_view text) {
  std::string out(text);
  // The inner cast matters: tolower is undefined for negative values other than EOF, which a plain
  // char can hold for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The new field's type and size for a source field, or ftUnknown when the
// type cannot be imported.
std::pair<TFieldType, int32_t> MapImportedType(TFieldType type, int32_t size) {
  // The source size is kept for strings, floats, currency and bytes and dropped for the other
  // types. ftBCD becomes ftFloat, and the OLE and typed binary kinds become ftBlob.
  switch (type) {
    case ftString:
    case ftFixedChar: return {ftString, size};
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftLargeint: return {type, 0};
    case ftBCD: return {ftFloat, 0};
    case ftDate:
    case ftTime:
    case ftDateTime: return {type, 0};
    case ftAutoInc: return {ftAutoInc, 0};
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: return {type, 0};
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary: return {ftBlob, 0};
    case ftWideString: return {ftWideString, size};
    case ftFloat:
    case ftCurrency:
    case ftBytes: return {type, size};
    default: return {ftUnknown, 0};
  }
}

// The range tests hold only while these members of TFieldType keep their order.
bool IsSourceBlobType(TFieldType type) {
  return (type >= ftBlob && type <= ftFmtMemo) || (type >= ftParadoxOle && type <= ftTypedBinary);
}

// A source field's whole BLOB value (empty when it has none or cannot be
// read).
std::vector<uint8_t> BlobBytes(const TField& field) {
  const auto* blob = dynamic_cast<const TBlobField*>(&field);
  if (blob == nullptr) return {};
  return blob->AsBytes();
}

}  // namespace

// Replaces this table's definitions, creates and opens it, then copies record by record and leaves
// it open. An open table, a null source or dataset and a source with no importable field throw. A
// loss that still leaves a table (a cut name, a skipped field or index, a failed record) adds to
// log and turns the result false.
bool TQuorTable::ImportTable(TDataSource* source, const TIndexDefs* index_defs, std::string& log) {
  if (Active()) throw Exception("Error in TQuorDataset.InternalImportTable - table is opened.");
  {
    // Lives only in this block, so it is gone before CreateTable and Open run.
    TTableWork work(*this, 3);
    RaiseIfBusy(work.Host(), "InternalImportTable");
  }
  log.clear();
  bool result = true;
  if (source == nullptr) throw Exception("Error in TQuorDataset.ImportTable - dataSource 0 pointer.");
  TDataSet* from = source->DataSet();
  if (from == nullptr) throw Exception("Error in TQuorDataset.ImportTable - dataSet 0 pointer.");
  if (from->FieldDefs().Count() == 0) from->InitFieldDefs();

  FieldDefs().Clear();
  IndexDefs().Clear();
  std::vector<std::string> skipped;
  bool has_auto_inc = false;
  // The picture test below looks at the current record, so the source must stand on its first.
  if (from->Active()) from->First();
  for (int i = 0; i < from->FieldDefs().Count(); ++i) {
    const TFieldDef& def = from->FieldDefs()[i];
    std::string name = def.Name();
    if (name.size() > kMaxImportedNameLength) {
      name.resize(Utf8PrefixLength(name, kMaxImportedNameLength));
      result = false;
      log += "Field name longer than 253 chars is not supported! FieldName = " + name +
             " is truncated.\r\n";
    }
    auto [type, size] = MapImportedType(def.DataType(), def.Size());
    if (type == ftUnknown) {
      result = false;
      skipped.push_back(Lower(def.Name()));
      log += "Field type not supported! FieldName = " + def.Name() + ". Field skipped.\r\n";
      continue;
    }
    if (type == ftAutoInc) {
      // One field carries the record id: of two ftAutoInc fields the second becomes ftInteger, and
      // its numbers are copied as plain values.
      if (has_auto_inc) type = ftInteger;
      has_auto_inc = true;
    }
    // A BLOB whose first value is a picture is kept as a graphic field.
    if (from->Active() && !from->Eof() && IsBlobFieldType(type) && type != ftGraphic &&
        IsSourceBlobType(def.DataType())) {
      if (const TField* field = from->FindField(def.Name())) {
        // A value that cannot be read here leaves the mapped type as it is and does not count as a
        // loss.
        try {
          if (IsStreamGraphic(BlobBytes(*field))) type = ftGraphic;
        } catch (const std::exception&) {
        }
      }
    }
    FieldDefs().Add(name, type, size, def.Required());
  }
  if (FieldDefs().Count() == 0) {
    log += "All fields in table were skipped, so table is also skipped.\r\n";
    throw Exception("Cannot create table without fields");
  }
  if (index_defs != nullptr) {
    for (int i = 0; i < index_defs->Count(); ++i) {
      const TIndexDef& def = (*index_defs)[i];
      if (def.Name().empty()) continue;
      const std::string fields = Lower(def.Fields());
      const bool lost = std::any_of(skipped.begin(), skipped.end(), [&](const std::string& name) {
        return fields.find(name) != std::string::npos;
      });
      if (lost) {
        result = false;
        log += "Index contains skipped field! IndexName = " + def.Name() + ". Index skipped.\r\n";
        continue;
      }
      IndexDefs().AddIndexDef(def);
    }
  }
  // Creating and opening report failure through log and the result, not by an exception.
  try {
    CreateTable();
  } catch (const std::exception&) {
    log += "\r\nTable cannot be created!";
    return false;
  }
  try {
    Open();
  } catch (const std::exception&) {
    log += "\r\nTable cannot be opened!";
    return false;
  }

  progress_process_ = tvppImport;
  const int source_count = from->Active() ? from->RecordCount() : 0;
  // For an open source of 4 records the step is 25, so progress reads 0, 25, 50 and 75 before the
  // records and 100 at the end.
  const double step = 100.0 / (source_count > 0 ? source_count : 0.000001);
  double done = 0;
  if (!from->Active()) from->Open();
  DisableControls();
  // Its destructor turns the controls back on however the function ends, also by an exception.
  struct Enable {
    TQuorTable& table;
    ~Enable() { table.EnableControls(); }
  } enable{*this};
  for (from->First(); !from->Eof(); from->Next()) {
    DoProgress(done);
    // BLOB values wait here because writing them takes a record number, which the new record has
    // only after Post.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> blobs;
    try {
      Append();
      for (int i = 0; i < from->FieldCount(); ++i) {
        const TField& value = from->Fields()[i];
        if (value.IsNull()) continue;
        TField* target = FindField(value.FieldName());
        if (target == nullptr) continue;
        // Goes by the new field's type, so a source ftBCD is read as a float and a second
        // ftAutoInc as an integer.
        switch (target->DataType()) {
          case ftString:
          case ftFixedChar: target->SetAsString(value.AsString()); break;
          case ftSmallint:
          case ftInteger:
          case ftWord:
          case ftLargeint: target->SetAsLargeInt(value.AsLargeInt()); break;
          case ftBoolean: target->SetAsBoolean(value.AsBoolean()); break;
          case ftFloat:
          case ftCurrency:
          case ftBCD: target->SetAsFloat(value.AsFloat()); break;
          case ftDate:
          case ftTime:
          case ftDateTime: target->SetAsDateTime(value.AsDateTime()); break;
          case ftAutoInc: {
            // The record keeps the source's id.
            const auto id = static_cast<uint32_t>(value.AsLargeInt());
            TQTblValue id_value;
            uint8_t bytes[4];
            std::memcpy(bytes, &id, 4);
            ValueSetData(id_value, ftAutoInc, std::span<const uint8_t>(bytes, 4));
            // Field -1 addresses the record id rather than a stored field; an id of 7 is passed as
            // its four bytes.
            SetFieldValue(id_value, -1);
            break;
          }
          default:
            if (IsBlobFieldType(target->DataType())) {
              if (!IsSourceBlobType(value.DataType())) break;
              std::vector<uint8_t> bytes = BlobBytes(value);
              if (bytes.empty()) break;
              const uint8_t present = 1;
              // Marks the field as not null in the record about to be posted; the bytes follow
              // through WriteBLOBValue. An empty value leaves the switch before this and the field
              // stays unset.
              SetFieldData(*target, &present);
              // FieldNo counts from 1, while the data manager is given a number from 0.
              blobs.emplace_back(target->FieldNo() - 1, std::move(bytes));
            } else {
              target->Assign(value);
            }
        }
      }
      Post();
      if (!blobs.empty()) {
        // The record just posted is taken to be the last one: with 5 records it is number 4.
        const int32_t rec_no = DataManager()->RecordCount() - 1;
        for (auto& [field_no, bytes] : blobs) {
          TMemoryStream stream;
          stream.WriteBuffer(bytes.data(), bytes.size());
          DataManager()->WriteBLOBValue(&stream, field_no, rec_no);
        }
      }
    } catch (const std::exception&) {
      result = false;
      log += "Insert records error, record number = !" + std::to_string(from->RecNo()) + "\r\n";
      try {
        // Tries to keep the record with the fields set before the error; Cancel drops it only when
        // this fails too.
        Post();
      } catch (const std::exception&) {
        Cancel();
      }
    }
    done += step;
  }
  DoProgress(100);
  return result;
}

}  // namespace vl
