// The application's own files from untrusted bytes: the same text is read
// as "Settings.ini", as the grid layout of "Grid Settings.ini" and as the
// window placement of "Form Settings.ini". Byte 0 picks the grid's columns
// and the layout options; the rest is the file. What was read must write
// back and read again the same way. Only the system's own exceptions may
// come out.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/application_settings.h"
#include "app/grid_layout.h"
#include "app/ini_plus.h"
#include "app/settings.h"
#include "app/tests/fake_layout_grid.h"
#include "app/window_placement.h"
#include "fuzz/temp_folder.h"
#include "lib/text_file.h"
#include "platform/exception.h"

namespace {

constexpr size_t kFileCap = 1 << 16;

std::string Contents(const std::string& path) {
  return vl::ReadSmallFile(path, kFileCap).value_or("<missing>");
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Settings(const std::string& path) {
  vl::TBrxAppSettings settings;
  vl::DefineApplicationSettings(settings.AppSettingDefs());
  settings.SetFileName(path);
  settings.Load();
  const std::string saved = vl::fuzz::Folder().File("saved.ini");
  settings.SetFileName(saved);
  settings.Save();
  const std::string first = Contents(saved);
  settings.Load();
  settings.Save();
  if (Contents(saved) != first) __builtin_trap();
}

std::vector<vl::TGridColumn> Columns(uint8_t selector) {
  const std::vector<vl::TGridColumn> all = {
      {"Category", true, vl::ftString, 100, true, false},
      {"Account_Name", true, vl::ftString, 150, true, false},
      {"URL", true, vl::ftMemo, 150, true, false},
      {"Notes", true, vl::ftFmtMemo, 80, false, false},
      {"Active", true, vl::ftBoolean, 40, true, false},
      {"Photo", true, vl::ftGraphic, 60, true, false},
      {"Changed", true, vl::ftDateTime, 90, true, false},
  };
  return {all.begin(), all.begin() + 1 + selector % all.size()};
}

void GridLayout(const std::string& path, uint8_t selector) {
  const uint8_t options = selector >> 3;
  vl::testing::FakeGrid grid(Columns(selector));
  vl::TIniPlus ini(path);
  vl::LoadGridLayout(grid, ini, options);
  // What the grid now shows, saved and loaded into a fresh grid of the same
  // columns, must give that grid the same layout.
  const std::string saved = vl::fuzz::Folder().File("grid.ini");
  vl::TIniPlus first(saved);
  vl::SaveGridLayout(grid, first);
  vl::testing::FakeGrid again(Columns(selector));
  vl::LoadGridLayout(again, vl::TIniPlus(saved), options);
  vl::TIniPlus second(vl::fuzz::Folder().File("grid2.ini"));
  vl::SaveGridLayout(again, second);
  if (Contents(saved) != Contents(second.FileName())) __builtin_trap();
}

void WindowPlacement(const std::string& path) {
  const vl::TIniFile ini(path);
  for (const std::string& key : ini.ReadSection(vl::kMainWindowName)) {
    (void)ini.ReadInteger(vl::kMainWindowName, key, 0);
  }
  const std::optional<vl::TWindowPlacement> placement =
      vl::LoadWindowPlacement(ini, vl::kMainWindowName);
  if (!placement) return;
  vl::TIniFile saved(vl::fuzz::Folder().File("form.ini"));
  vl::SaveWindowPlacement(saved, vl::kMainWindowName, *placement);
  if (vl::LoadWindowPlacement(vl::TIniFile(saved.FileName()), vl::kMainWindowName) != placement) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = vl::fuzz::Folder().File("input.ini");
  WriteInput(path, data + 1, size - 1);
  for (int reader = 0; reader < 3; ++reader) {
    try {
      switch (reader) {
        case 0: Settings(path); break;
        case 1: GridLayout(path, data[0]); break;
        default: WindowPlacement(path); break;
      }
    } catch (const vl::EInternalError&) {
      throw;
    } catch (const vl::Exception&) {
    }
  }
  vl::fuzz::Folder().Empty();
  return 0;
}
