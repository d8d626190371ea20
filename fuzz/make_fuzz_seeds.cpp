// Writes the seed inputs of the fuzz targets whose inputs are files that the
// system itself makes (tables, multi-part stores, the application's files)
// or short texts, into <corpus folder>/<target>/seed_<name>. The files are
// made by the system's own writers, so that they stay in step with the
// formats; run it again after a format changes:
//   make_fuzz_seeds fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/application_settings.h"
#include "app/grid_layout.h"
#include "app/settings.h"
#include "app/tests/fake_layout_grid.h"
#include "app/window_placement.h"
#include "base/collation.h"
#include "engine/data_manager.h"
#include "engine/database.h"
#include "engine/database_manager.h"
#include "engine/engine_state.h"
#include "engine/quor_dataset.h"
#include "fuzz/table_image.h"
#include "fuzz/temp_folder.h"
#include "lib/text_file.h"
#include "platform/exception.h"
#include "platform/field.h"
#include "platform/field_def.h"
#include "platform/index_def.h"
#include "platform/stream.h"
#include "store/single_file_system.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteSeed(const fs::path& root, const std::string& target, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / ("seed_" + name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/seed_%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// ---- tables ----

struct TableSeed {
  std::string name;
  std::string password;        // record encryption when not empty
  uint8_t compression = 0;     // BLOB compression
  std::function<void(vl::TFieldDefs&, vl::TIndexDefs&)> define;
  std::function<void(vl::TQuorDataset&, int)> fill;  // record i
  std::string blob_field;      // the field that gets a BLOB value
  std::function<std::vector<uint8_t>(int)> blob;      // record i's
  int records = 0;
  int deleted = 0;             // deleted again after adding, from the front
};

std::vector<uint8_t> MakeTable(const TableSeed& seed) {
  vl::TQuorDatabase db;
  db.SetDatabaseName("MEMORY");
  db.SetInMemory(true);
  db.Open();
  vl::TFieldDefs fields;
  vl::TIndexDefs indexes;
  seed.define(fields, indexes);
  {
    vl::TQuorDataManager maker("Fuzz", *db.Manager());
    maker.SetEncrypted(!seed.password.empty());
    maker.SetPassword(seed.password);
    maker.SetBLOBCompression(seed.compression);
    maker.CreateTable(fields, indexes, 10, false);
  }
  {
    vl::TQuorDataset ds;
    ds.SetDatabaseName("MEMORY");
    ds.SetInMemory(true);
    ds.SetTableName("Fuzz");
    ds.SetPassword(seed.password);
    ds.Open();
    for (int i = 0; i < seed.records; ++i) {
      ds.Append();
      seed.fill(ds, i);
      ds.Post();
      if (seed.blob_field.empty()) continue;
      const std::vector<uint8_t> value = seed.blob(i);
      if (value.empty()) continue;
      vl::TMemoryStream stream;
      stream.WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
      vl::TQuorDataManager& manager = *ds.DataManager();
      manager.WriteBLOBValue(&stream, ds.FieldByName(seed.blob_field).FieldNo() - 1,
                             manager.RecordCount() - 1);
    }
    for (int i = 0; i < seed.deleted; ++i) {
      ds.First();
      ds.Delete();
    }
    ds.Close();
  }
  vl::FreeAllDataManagers();
  vl::fuzz::TableImage image;
  if (!seed.password.empty()) image.options |= vl::fuzz::kTableImagePassword;
  for (size_t i = 0; i < image.files.size(); ++i) {
    const std::string name = "Fuzz" + std::string(vl::fuzz::kTableExtensions[i]);
    if (!db.Manager()->TableFileExists(name, 0)) continue;
    vl::TAbstractFile* file = db.Manager()->OpenTableFile(name, 0, false, false, true);
    std::vector<uint8_t> bytes(static_cast<size_t>(file->GetSize()));
    file->SetPosition(0);
    file->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    db.Manager()->CloseTableFile(file);
    image.files[i] = std::move(bytes);
  }
  db.Close();
  vl::ShutDownTableEngine();
  return vl::fuzz::JoinTableImage(image);
}

void TableSeeds(const fs::path& root) {
  const auto accounts = [](vl::TFieldDefs& f, vl::TIndexDefs& x) {
    f.Add("Name", vl::ftString, 20);
    f.Add("Count", vl::ftInteger);
    f.Add("Changed", vl::ftDateTime);
    f.Add("Notes", vl::ftMemo);
    x.Add("ByName", "Name", vl::TIndexOptions{vl::ixCaseInsensitive});
  };
  const auto fill_accounts = [](vl::TQuorDataset& ds, int i) {
    ds.FieldByName("Name").SetAsString("account " + std::to_string(i));
    ds.FieldByName("Count").SetAsInteger(i * 7 - 3);
    ds.FieldByName("Changed").SetAsFloat(45000.25 + i);
  };
  const auto memo = [](int i) {
    return i % 2 ? std::vector<uint8_t>() : std::vector<uint8_t>(40 + 90 * i, 'a' + i);
  };
  WriteSeed(root, "engine_table_fuzz", "plain",
            MakeTable({"plain", "", 0, accounts, fill_accounts, "Notes", memo, 4, 0}));
  WriteSeed(root, "engine_table_fuzz", "encrypted_compressed",
            MakeTable({"encrypted", "fuzz", 1, accounts, fill_accounts, "Notes", memo, 4, 1}));
  const auto mixed = [](vl::TFieldDefs& f, vl::TIndexDefs& x) {
    f.Add("Id", vl::ftAutoInc);
    f.Add("Wide", vl::ftWideString, 8);
    f.Add("Flag", vl::ftBoolean);
    f.Add("Amount", vl::ftCurrency);
    f.Add("Large", vl::ftLargeint);
    f.Add("Day", vl::ftDate);
    f.Add("Picture", vl::ftBlob);
    x.Add("ById", "Id", vl::TIndexOptions{vl::ixPrimary, vl::ixUnique});
    x.Add("ByWideDay", "Wide;Day", vl::TIndexOptions{vl::ixDescending});
  };
  const auto fill_mixed = [](vl::TQuorDataset& ds, int i) {
    ds.FieldByName("Wide").SetAsString("w" + std::to_string(i % 3));
    ds.FieldByName("Flag").SetAsBoolean(i % 2);
    ds.FieldByName("Amount").SetAsFloat(i * 1.25);
    ds.FieldByName("Large").SetAsLargeInt(int64_t{1} << (30 + i));
    ds.FieldByName("Day").SetAsFloat(40000 + 3 * i);
  };
  const auto picture = [](int i) {
    return std::vector<uint8_t>(30 + 200 * i, static_cast<uint8_t>(i));
  };
  WriteSeed(root, "engine_table_fuzz", "mixed_types",
            MakeTable({"mixed", "", 2, mixed, fill_mixed, "Picture", picture, 5, 2}));
}

// ---- multi-part store ----

void StoreSeeds(const fs::path& root) {
  const std::string path = vl::fuzz::Folder().File("input.vltlgr");
  for (const std::string password : {"", "fuzz"}) {
    {
      vl::TQSingleFileSystem store(path, vl::TQSingleFileSystem::kCreateMode, false, password, "",
                                   "", 544, 2, 1600);
      store.ForceDirectories("notes");
      for (const char* name : {"notes\\one.txt", "two.bin"}) {
        const int32_t h = store.FileOpen(name, vl::TQSingleFileSystem::kCreateMode);
        const std::vector<uint8_t> bytes(600, static_cast<uint8_t>(name[0]));
        store.FileWrite(h, bytes.data(), static_cast<int32_t>(bytes.size()));
        store.FileClose(h);
      }
    }
    std::vector<uint8_t> joined;
    for (int part = 0;; ++part) {
      const std::string name = part == 0 ? path : path + std::to_string(part);
      if (!fs::exists(name)) break;
      const std::vector<uint8_t> bytes = ReadAll(name);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    WriteSeed(root, "store_files_fuzz", password.empty() ? "multi_part" : "multi_part_encrypted",
              joined);
    vl::fuzz::Folder().Empty();
  }
}

// ---- the application's files ----

void AppSeeds(const fs::path& root) {
  const std::string path = vl::fuzz::Folder().File("file.ini");
  const auto seed = [&](const std::string& name, uint8_t selector) {
    std::vector<uint8_t> bytes{selector};
    const std::vector<uint8_t> text = ReadAll(path);
    bytes.insert(bytes.end(), text.begin(), text.end());
    WriteSeed(root, "app_files_fuzz", name, bytes);
    vl::fuzz::Folder().Empty();
  };
  vl::TBrxAppSettings settings;
  vl::DefineApplicationSettings(settings.AppSettingDefs());
  settings.SetFileName(path);
  settings.SetString("LastOpenFile", "/home/user/Accounts.vltlgr");
  settings.SetString("PasswordLength", "12");
  settings.Save();
  seed("settings", 0);
  vl::testing::FakeGrid grid({{"Category", true, vl::ftString, 100, true, false},
                              {"Account_Name", true, vl::ftString, 150, true, false},
                              {"URL", true, vl::ftMemo, 150, true, false},
                              {"Notes", true, vl::ftFmtMemo, 80, false, true}});
  grid.MoveColumn(3, 0);
  grid.SetColor(0x00F0E0D0);
  {
    vl::TIniPlus ini(path);
    vl::SaveGridLayout(grid, ini);
  }
  seed("grid_layout", 3 | vl::kGridTitleAutoToggle << 3);
  {
    vl::TIniFile ini(path);
    vl::TWindowPlacement placement;
    placement.show_cmd = vl::kShowMaximized;
    placement.left = 10, placement.top = 20, placement.right = 810, placement.bottom = 620;
    vl::SaveWindowPlacement(ini, vl::kMainWindowName, placement);
  }
  seed("window_placement", 0);
}

// ---- texts ----

void TextSeeds(const fs::path& root) {
  // Byte 0 set: the field setters also post.
  const struct {
    const char* name;
    uint8_t post;
    const char* text;
  } texts[] = {
      {"integer", 1, "-2147483649"},
      {"large", 1, "9223372036854775807"},
      {"float", 1, "1.7976931348623157E308"},
      {"hex", 0, "$7FFF"},
      {"date", 1, "2024-02-29"},
      {"time", 1, "23:59:59.999"},
      {"date_time", 1, "12/31/1999 11:59:59 PM"},
      {"boolean", 0, "True"},
  };
  for (const auto& [name, post, text] : texts) {
    std::vector<uint8_t> bytes{post};
    bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text));
    WriteSeed(root, "text_convert_fuzz", name, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path root(argv[1]);
  try {
    vl::InitCollation("en_US");
    TableSeeds(root);
    StoreSeeds(root);
    AppSeeds(root);
    TextSeeds(root);
  } catch (const vl::Exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
