// The whole table engine on a damaged table: a memory database is given the
// four files of table "Fuzz" from untrusted bytes (fuzz/table_image.h), a
// dataset opens it, reads every field of every record (BLOBs included),
// adds a record and deletes it again, and closes. The engine's own
// exceptions are expected answers; anything else (an internal error, a
// crash, a sanitizer report) fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/collation.h"
#include "base/tbl_value.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/quor_dataset.h"
#include "fuzz/table_image.h"
#include "platform/exception.h"
#include "platform/field.h"

namespace {

constexpr int kRecordCap = 512;  // records read per input

// One memory database for the whole run.
struct MemoryDatabase {
  MemoryDatabase() {
    vl::InitCollation("en_US");
    db.SetDatabaseName("MEMORY");
    db.SetInMemory(true);
    db.Open();
  }
  vl::TQuorDatabase db;
};

vl::TQuorDatabase& Database() {
  static MemoryDatabase memory;
  return memory.db;
}

void PutFiles(vl::TQuorDatabaseManager& host, const vl::fuzz::TableImage& image) {
  for (size_t i = 0; i < image.files.size(); ++i) {
    const std::string name = "Fuzz" + std::string(vl::fuzz::kTableExtensions[i]);
    host.DeleteTableFile(name, 0);
    if (!image.files[i]) continue;
    vl::TAbstractFile* file = host.OpenTableFile(name, 0, true, false, false);
    file->WriteBuffer(image.files[i]->data(), static_cast<int64_t>(image.files[i]->size()));
    host.CloseTableFile(file);
  }
}

void ReadEverything(vl::TQuorDataset& ds) {
  vl::TQTblValue value;
  int records = 0;
  for (ds.First(); !ds.Eof() && records < kRecordCap; ds.Next(), ++records) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      try {
        ds.GetFieldValue(value, ds.Fields()[i].FieldNo() - 1, true);
        (void)ds.Fields()[i].AsString();
      } catch (const vl::EInternalError&) {
        throw;
      } catch (const vl::Exception&) {
        // A damaged record or BLOB answers with its own error; the rest of
        // the table stays readable.
      }
    }
  }
}

void AddAndDelete(vl::TQuorDataset& ds) {
  ds.Append();
  for (int i = 0; i < ds.FieldCount(); ++i) {
    try {
      ds.Fields()[i].SetAsString(i % 2 ? "7" : "fuzz");
    } catch (const vl::EInternalError&) {
      throw;
    } catch (const vl::Exception&) {
    }
  }
  try {
    ds.Post();
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
    ds.Cancel();
    return;
  }
  ds.Delete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vl::fuzz::TableImage image = vl::fuzz::SplitTableImage(data, size);
  vl::TQuorDatabase& db = Database();
  PutFiles(*db.Manager(), image);
  try {
    vl::TQuorDataset ds;
    ds.SetDatabaseName("MEMORY");
    ds.SetInMemory(true);
    ds.SetTableName("Fuzz");
    if (image.options & vl::fuzz::kTableImagePassword) ds.SetPassword("fuzz");
    ds.SetReadOnly(image.options & vl::fuzz::kTableImageReadOnly);
    try {
      ds.Open();
      ReadEverything(ds);
      if (!ds.ReadOnly()) AddAndDelete(ds);
      ReadEverything(ds);
    } catch (const vl::EInternalError&) {
      throw;
    } catch (const vl::Exception&) {
    }
    ds.Close();
  } catch (const vl::EInternalError&) {
    throw;
  } catch (const vl::Exception&) {
  }
  // Nothing of this input may stay cached for the next one.
  vl::FreeAllDataManagers();
  PutFiles(*db.Manager(), vl::fuzz::TableImage{});
  return 0;
}
