#include "engine/table_swap.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/exception.h"

namespace vl {

namespace {

constexpr char kSignature[4] = {'V', 'L', 'S', 'W'};
constexpr size_t kMarkerFixedSize = 7;
// .dat last: while it is missing under a name, the move to that name is
// not complete.
constexpr const char* kExtensions[] = {".bdf", ".bif", ".idx", ".dat"};

struct TSwapMarker {
  std::string backup;
  bool keep_backup = false;
};

std::string FileOf(std::string_view table, const char* extension) {
  return std::string(table) + extension;
}

void WriteMarker(TTableFileHost& host, uint8_t mode, std::string_view table,
                 const TSwapMarker& marker) {
  if (marker.backup.size() > UINT16_MAX) throw Exception("TableSwap - backup name too long.");
  std::vector<uint8_t> bytes(kMarkerFixedSize + marker.backup.size());
  std::memcpy(bytes.data(), kSignature, 4);
  bytes[4] = marker.keep_backup ? 1 : 0;
  const auto length = static_cast<uint16_t>(marker.backup.size());
  bytes[5] = static_cast<uint8_t>(length & 0xFF);
  bytes[6] = static_cast<uint8_t>(length >> 8);
  std::memcpy(bytes.data() + kMarkerFixedSize, marker.backup.data(), marker.backup.size());
  TAbstractFile* file = host.OpenTableFile(SwapMarkerName(table), mode, true, false, false);
  try {
    file->SetPosition(0);
    if (file->Write(bytes.data(), static_cast<int64_t>(bytes.size())) !=
        static_cast<int64_t>(bytes.size()))
      throw Exception("TableSwap - the swap marker of \"" + std::string(table) +
                      "\" cannot be written.");
    file->Flush();
  } catch (...) {
    host.CloseTableFile(file);
    throw;
  }
  host.CloseTableFile(file);
}

// The marker as written, or nothing when it is missing or was cut short
// (a cut while it was written: the swap had not begun).
std::optional<TSwapMarker> ReadMarker(TTableFileHost& host, uint8_t mode, std::string_view table) {
  const std::string name = SwapMarkerName(table);
  if (!host.TableFileExists(name, mode)) return std::nullopt;
  TAbstractFile* file = host.OpenTableFile(name, mode, false, false, true);
  std::vector<uint8_t> bytes;
  try {
    const int64_t size = file->GetSize();
    if (size >= static_cast<int64_t>(kMarkerFixedSize) && size <= 0x10000 + 16) {
      bytes.resize(static_cast<size_t>(size));
      file->SetPosition(0);
      if (file->Read(bytes.data(), size) != size) bytes.clear();
    }
  } catch (const std::exception&) {
    bytes.clear();
  }
  host.CloseTableFile(file);
  if (bytes.size() < kMarkerFixedSize || std::memcmp(bytes.data(), kSignature, 4) != 0 ||
      bytes[4] > 1)
    return std::nullopt;
  const size_t length = bytes[5] | static_cast<size_t>(bytes[6]) << 8;
  if (bytes.size() != kMarkerFixedSize + length || length == 0) return std::nullopt;
  TSwapMarker marker;
  marker.keep_backup = bytes[4] == 1;
  marker.backup.assign(reinterpret_cast<const char*>(bytes.data()) + kMarkerFixedSize, length);
  return marker;
}

// Moves every file of from that exists to the name to, replacing files of
// that name.
void MoveTableFiles(TTableFileHost& host, uint8_t mode, std::string_view from,
                    std::string_view to) {
  for (const char* extension : kExtensions) {
    const std::string source = FileOf(from, extension);
    const std::string target = FileOf(to, extension);
    if (!host.TableFileExists(source, mode)) continue;
    if (host.TableFileExists(target, mode) && !host.DeleteTableFile(target, mode))
      throw Exception("TableSwap - " + target + " file cannot be overwritten.");
    if (!host.RenameTableFile(source, target, mode))
      throw Exception("TableSwap - " + source + " file cannot be renamed.");
  }
}

// Steps 2 to 5 from wherever they were cut.
void FinishSwap(TTableFileHost& host, uint8_t mode, std::string_view table,
                const TSwapMarker& marker) {
  const std::string copy = TemporaryTableName(table);
  if (host.TableFileExists(FileOf(copy, ".dat"), mode)) {
    // Step 2 is complete once the table's .dat has gone: until then the
    // table's name holds old files only.
    if (host.TableFileExists(FileOf(table, ".dat"), mode)) {
      MoveTableFiles(host, mode, table, marker.backup);
    } else {
      // Step 3 was cut: old files of kinds the copy lacks went with step 2.
    }
    MoveTableFiles(host, mode, copy, table);
  }
  if (!marker.keep_backup) DeleteTableFiles(host, mode, marker.backup);
  if (!host.DeleteTableFile(SwapMarkerName(table), mode))
    throw Exception("TableSwap - the swap marker of \"" + std::string(table) +
                    "\" cannot be deleted.");
}

}  // namespace

std::string TemporaryTableName(std::string_view table) {
  return std::string(table) + "_$rebuild";
}

std::string SwapMarkerName(std::string_view table) { return std::string(table) + ".swap"; }

bool AnyTableFileExists(TTableFileHost& host, uint8_t mode, std::string_view table) {
  for (const char* extension : kExtensions)
    if (host.TableFileExists(FileOf(table, extension), mode)) return true;
  return false;
}

void DeleteTableFiles(TTableFileHost& host, uint8_t mode, std::string_view table) {
  for (const char* extension : kExtensions) {
    const std::string name = FileOf(table, extension);
    if (host.TableFileExists(name, mode) && !host.DeleteTableFile(name, mode))
      throw Exception("TableSwap - " + name + " file cannot be deleted.");
  }
}

void CommitTableSwap(TTableFileHost& host, uint8_t mode, std::string_view table,
                     std::string_view backup, bool keep_backup) {
  const TSwapMarker marker{std::string(backup), keep_backup};
  WriteMarker(host, mode, table, marker);
  FinishSwap(host, mode, table, marker);
}

void RecoverTableSwap(TTableFileHost& host, uint8_t mode, std::string_view table) {
  if (const std::optional<TSwapMarker> marker = ReadMarker(host, mode, table)) {
    FinishSwap(host, mode, table, *marker);
    return;
  }
  if (host.TableFileExists(SwapMarkerName(table), mode) &&
      !host.DeleteTableFile(SwapMarkerName(table), mode))
    throw Exception("TableSwap - the swap marker of \"" + std::string(table) +
                    "\" cannot be deleted.");
  // A copy that never got a marker was not finished: the table is the old
  // one, whole.
  DeleteTableFiles(host, mode, TemporaryTableName(table));
}

}  // namespace vl
