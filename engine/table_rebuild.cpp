#include "engine/table_rebuild.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <exception>
#include <unordered_set>

#include "base/tbl_exception.h"
#include "base/value_convert.h"
#include "base/value_types.h"
#include "crypto/secure_wipe.h"
#include "engine/data_manager.h"
#include "engine/record_cipher.h"
#include "engine/record_layout.h"
#include "engine/table_indexes.h"
#include "platform/database_error.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "platform/text.h"

namespace vl {

namespace {

bool IsFloatType(TFieldType type) {
  return type == ftFloat || type == ftCurrency || type == ftBCD;
}

int64_t ReadInteger(TFieldType type, const uint8_t* slot) {
  switch (type) {
    case ftSmallint: {
      int16_t v;
      std::memcpy(&v, slot, 2);
      return v;
    }
    case ftWord: {
      uint16_t v;
      std::memcpy(&v, slot, 2);
      return v;
    }
    case ftLargeint: {
      int64_t v;
      std::memcpy(&v, slot, 8);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, slot, 4);
      return v;
    }
  }
}

// False when the value does not fit the type.
bool WriteInteger(TFieldType type, uint8_t* slot, int64_t value) {
  switch (type) {
    case ftSmallint: {
      if (value < INT16_MIN || value > INT16_MAX) return false;
      const auto v = static_cast<int16_t>(value);
      std::memcpy(slot, &v, 2);
      return true;
    }
    case ftWord: {
      if (value < 0 || value > UINT16_MAX) return false;
      const auto v = static_cast<uint16_t>(value);
      std::memcpy(slot, &v, 2);
      return true;
    }
    case ftLargeint:
      std::memcpy(slot, &value, 8);
      return true;
    default: {
      if (value < INT32_MIN || value > INT32_MAX) return false;
      const auto v = static_cast<int32_t>(value);
      std::memcpy(slot, &v, 4);
      return true;
    }
  }
}

// Converts value to a non-BLOB field's type and writes it into the field's
// slot; false when the result is null (an empty text, a zero date).
bool StoreConverted(TQTblValue& value, TFieldType to_type, uint8_t* to, size_t to_size) {
  ConvertValue(value, to_type);
  std::memset(to, 0, to_size);
  if (value.IsNull() || value.Data() == nullptr) return false;
  StoreFieldBytes(to_type, to, to_size, value.Data(), static_cast<size_t>(value.Size()));
  if (to_type == ftString) return to[0] != 0;
  if (to_type == ftWideString) return to[0] != 0 || to[1] != 0;
  return !IsZeroDate(to_type, to);
}

// A BLOB value as the typed value that assigning it would give: the text of
// a memo, the bytes of any other BLOB.
TQTblValue BlobAsValue(TFieldType type, const TMemoryStream& stream) {
  const std::span<const uint8_t> bytes(stream.Memory(), static_cast<size_t>(stream.Length()));
  TQTblValue value;
  if (type == ftMemo || type == ftFmtMemo) {
    std::vector<uint8_t> text(bytes.begin(), bytes.end());
    text.push_back(0);
    ValueSetData(value, ftString, text);
  } else {
    ValueSetData(value, type, bytes);
  }
  return value;
}

// Copies one stored value between fields, converted as assigning it to the
// new field would convert it: integers must fit the target's range, floats
// go to integers rounded half to even, every other pair through the typed
// conversion. Returns whether the target holds a value (an empty text or a
// zero date is null); raises when the value cannot be converted.
bool CopyValue(TFieldType from_type, const uint8_t* from, size_t from_size, TFieldType to_type,
               uint8_t* to, size_t to_size) {
  auto cannot = [&] {
    throw QTblException::Fmt(2093, {std::string(FieldTypeToStr(from_type)),
                                    std::string(FieldTypeToStr(to_type))});
  };
  std::memset(to, 0, to_size);
  if (from_type == to_type) {
    StoreFieldBytes(to_type, to, to_size, from, from_size);
    return true;
  }
  if (IsIntegerType(from_type) && IsIntegerType(to_type)) {
    if (!WriteInteger(to_type, to, ReadInteger(from_type, from))) cannot();
    return true;
  }
  if (IsIntegerType(from_type) && IsFloatType(to_type)) {
    const auto value = static_cast<double>(ReadInteger(from_type, from));
    std::memcpy(to, &value, 8);
    return true;
  }
  if (IsFloatType(from_type) && IsFloatType(to_type)) {
    std::memcpy(to, from, 8);
    return true;
  }
  if (IsFloatType(from_type) && IsIntegerType(to_type)) {
    double value;
    std::memcpy(&value, from, 8);
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0) ||
        !WriteInteger(to_type, to, static_cast<int64_t>(rounded)))
      cannot();
    return true;
  }
  TQTblValue value;
  ValueSetRef(value, from_type, std::span<const uint8_t>(from, from_size));
  return StoreConverted(value, to_type, to, to_size);
}

}  // namespace

void CreateTableFiles(TTableFileHost& host, std::string_view name, const TFieldDefs& fields,
                      const TIndexDefs& indexes, const TTableCreateSettings& settings) {
  if (settings.blob_block_size < 1)
    throw Exception("TQuorDataSet.InternalCreateTable - BlobBlockSize must be > 0");
  TQuorDataManager maker(name, host);
  maker.SetBLOBCompression(settings.blob_compression);
  maker.SetBLOBBlockSize(settings.blob_block_size);
  maker.SetEncrypted(settings.encrypted);
  maker.SetPassword(settings.password);
  maker.SetFileStoreMode(settings.file_store_mode);
  maker.CreateTable(fields, indexes, settings.record_count_hint, settings.auto_indexes);
}

TOpenedTable::TOpenedTable(TTableFileHost& host, std::string_view name, Options options)
    : options_(std::move(options)) {
  TQuorDataManager* manager = tvGetDataManager(name, &host);
  manager->SetRepairMode(options_.repair_mode);
  try {
    status_ = manager->ConnectDataset(*this);
  } catch (...) {
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    SecureWipe(options_.password);
    throw;
  }
  if (status_ != kTableOpened) {
    if (manager->GetDatasetCount() == 0) tvFreeDataManager(manager);
    return;
  }
  manager_ = manager;
}

TOpenedTable::~TOpenedTable() {
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report: Close() is called first where it matters.
  }
  SecureWipe(options_.password);
}

void TOpenedTable::Close() {
  if (manager_ == nullptr) return;
  TQuorDataManager* manager = manager_;
  manager_ = nullptr;
  manager->SetRepairMode(false);
  manager->DisconnectDataset(*this);
}

std::vector<int32_t> MapFieldsForCopy(const TQuorDataManager& from, const TQuorDataManager& to) {
  const auto& source = from.Table().Fields;
  const auto& target = to.Table().Fields;
  std::vector<int32_t> map(target.size(), -1);
  auto find = [](const std::vector<TFieldHeader>& fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
      if (SameName(fields[i].Name, name)) return static_cast<int32_t>(i);
    return int32_t{-1};
  };
  for (size_t i = 0; i < source.size(); ++i) {
    int32_t j = find(target, source[i].Name);
    if (j < 0 && i < target.size() && find(source, target[i].Name) < 0 &&
        target[i].DataType == source[i].DataType)
      j = static_cast<int32_t>(i);
    if (j >= 0 && map[static_cast<size_t>(j)] < 0) map[static_cast<size_t>(j)] = static_cast<int32_t>(i);
  }
  return map;
}

TRebuildOutcome CopyTableRecords(TQuorDataManager& source, std::string_view source_password,
                                 TQuorDataManager& target, const TRebuildOptions& options) {
  TRebuildOutcome outcome;
  const TRecordLayout& from = source.Layout();
  const TRecordLayout& to = target.Layout();
  const std::vector<int32_t> map = MapFieldsForCopy(source, target);
  const int32_t count = source.RecordCount();
  const auto from_size = static_cast<size_t>(from.RecordSize());
  std::unique_ptr<TRecordCipher> cipher;
  if (source.Encrypted()) cipher = std::make_unique<TRecordCipher>(source_password);
  std::vector<uint8_t> record(from_size);
  std::vector<uint8_t> image(static_cast<size_t>(to.RecordSize()));
  struct Wipe {
    std::vector<uint8_t>& a;
    std::vector<uint8_t>& b;
    ~Wipe() {
      SecureWipe(a.data(), a.size());
      SecureWipe(b.data(), b.size());
    }
  } wipe{record, image};
  // The new table's indexes are sorted once at the end, not kept in order
  // record by record; after a failure they are sorted when next used.
  TDeferredIndexUpkeep deferred(target.Indexes(), false);

  // One record from the file, deciphered alone when encrypted; false when
  // it cannot be read or its CRC text does not match it.
  auto read = [&](int32_t rec_no) {
    TAbstractFile* file = source.DataFile();
    try {
      file->SetPosition(source.HeaderSize() + int64_t{rec_no} * static_cast<int64_t>(from_size));
      if (file->Read(record.data(), static_cast<int64_t>(from_size)) !=
          static_cast<int64_t>(from_size))
        return false;
      ChangeBufferEncryption(cipher.get(), record.data(), from, false);
    } catch (const std::exception&) {
      if (!options.repair) throw;
      return false;
    }
    return true;
  };
  auto record_error = [&](int32_t rec_no) {
    outcome.complete = false;
    outcome.log += "Error in TQuorTable.RepairTable - error while saving data. Invalid record #" +
                   std::to_string(rec_no + 1) + "\r\n";
  };

  // The largest id in use (ids are signed): a repaired record whose id is
  // not above 0, or is taken, gets the next one above it.
  int32_t max_id = 0;
  if (options.repair) {
    for (int32_t rec_no = 0; rec_no < count; ++rec_no)
      if (read(rec_no)) max_id = std::max(max_id, static_cast<int32_t>(from.RecordId(record.data())));
  }
  std::unordered_set<uint32_t> used;
  // The BLOB values of the record being copied, by target field.
  std::vector<TMemoryStream> blobs(static_cast<size_t>(to.FieldCount()));
  for (int32_t rec_no = 0; rec_no < count; ++rec_no) {
    if (options.progress) options.progress(count > 0 ? 100.0 * rec_no / count : 0);
    if (!read(rec_no)) {
      if (!options.repair)
        throw Exception("record " + std::to_string(rec_no + 1) + " cannot be read.");
      record_error(rec_no);
      continue;
    }
    std::fill(image.begin(), image.end(), 0);
    for (TMemoryStream& value : blobs) value.Clear();
    for (int32_t j = 0; j < to.FieldCount(); ++j) to.SetNull(image.data(), j, true);
    for (int32_t j = 0; j < to.FieldCount(); ++j) {
      const int32_t i = map[static_cast<size_t>(j)];
      if (i < 0 || from.IsNull(record.data(), i)) continue;
      const TFieldType from_type = from.FieldType(i);
      const TFieldType to_type = to.FieldType(j);
      if (IsBlobFieldType(from_type) != IsBlobFieldType(to_type)) {
        // A memo to a text field and back, converted as an assignment would.
        TMemoryStream& value = blobs[static_cast<size_t>(j)];
        uint8_t* slot = image.data() + to.FieldOffset(j);
        try {
          if (IsBlobFieldType(from_type)) {
            TMemoryStream stream;
            source.ReadBLOBValue(&stream, i, rec_no);
            if (stream.Length() == 0) continue;
            TQTblValue converted = BlobAsValue(from_type, stream);
            if (StoreConverted(converted, to_type, slot, static_cast<size_t>(to.FieldSize(j))))
              to.SetNull(image.data(), j, false);
          } else {
            TQTblValue converted;
            ValueSetRef(converted, from_type,
                        std::span<const uint8_t>(record.data() + from.FieldOffset(i),
                                                 static_cast<size_t>(from.FieldSize(i))));
            ConvertValue(converted, to_type);
            if (!converted.IsNull() && converted.Data() != nullptr && converted.Size() > 0) {
              size_t size = static_cast<size_t>(converted.Size());
              // A memo's text is kept without its terminator.
              if (to_type == ftMemo || to_type == ftFmtMemo)
                size = strnlen(reinterpret_cast<const char*>(converted.Data()), size);
              value.WriteBuffer(converted.Data(), size);
            }
            if (value.Length() > 0) to.SetNull(image.data(), j, false);
          }
        } catch (const std::exception&) {
          if (!options.repair) throw;
          value.Clear();
          std::memset(slot, 0, static_cast<size_t>(to.FieldSize(j)));
        }
        continue;
      }
      if (IsBlobFieldType(from_type)) {
        TMemoryStream& value = blobs[static_cast<size_t>(j)];
        try {
          source.ReadBLOBValue(&value, i, rec_no);
        } catch (const std::exception&) {
          value.Clear();
          if (!options.repair) throw;
          // A damaged value is left empty; the record itself is kept.
        }
        if (value.Length() > 0) to.SetNull(image.data(), j, false);
        continue;
      }
      bool has_value = false;
      try {
        has_value = CopyValue(from_type, record.data() + from.FieldOffset(i),
                              static_cast<size_t>(from.FieldSize(i)), to_type,
                              image.data() + to.FieldOffset(j), static_cast<size_t>(to.FieldSize(j)));
      } catch (const std::exception&) {
        // Restructure stops on a value it cannot take; repair keeps the
        // record with that field null.
        if (!options.repair) throw;
        std::memset(image.data() + to.FieldOffset(j), 0, static_cast<size_t>(to.FieldSize(j)));
      }
      if (has_value) to.SetNull(image.data(), j, false);
    }
    uint32_t id = from.RecordId(record.data());
    if (options.repair) {
      if (static_cast<int32_t>(id) <= 0 || used.contains(id)) {
        // No id is left above the largest: the record cannot be kept
        // without taking an id in use.
        if (max_id == INT32_MAX) {
          record_error(rec_no);
          continue;
        }
        id = static_cast<uint32_t>(++max_id);
      }
      used.insert(id);
    }
    to.SetRecordId(image.data(), id);
    if (to.HasBLOBs()) target.tvAddBLOBRecord();
    try {
      target.AddRecord(image.data(), -1);
    } catch (...) {
      if (to.HasBLOBs()) target.DeleteBLOBRecord(target.RecordCount());
      if (!options.repair) throw;
      record_error(rec_no);
      continue;
    }
    const int32_t new_rec_no = target.RecordCount() - 1;
    for (int32_t j = 0; j < to.FieldCount(); ++j) {
      TMemoryStream& value = blobs[static_cast<size_t>(j)];
      if (value.Length() == 0) continue;
      target.WriteBLOBValue(&value, j, new_rec_no);
      value.Clear();
    }
  }
  if (options.repair) {
    if (target.Header().LastAutoInc < max_id) target.SetLastAutoInc(max_id);
  } else if (target.Header().LastAutoInc < source.Header().LastAutoInc) {
    // Ids of deleted records are not handed out again.
    target.SetLastAutoInc(source.Header().LastAutoInc);
  }
  deferred.Finish();
  if (!options.repair) {
    // Records that a new unique or primary index finds equal stop the
    // restructure as posting them one by one would.
    TTableIndexes& indexes = target.Indexes();
    for (int32_t i = 0; i < indexes.Count(); ++i)
      if (indexes.HoldsDuplicateKeys(i))
        DatabaseError(KeyViolationText("TQuorDataSet.InternalPost", options.table_name,
                                       indexes.Header(i).Name));
  }
  if (options.progress) options.progress(100);
  return outcome;
}

}  // namespace vl
