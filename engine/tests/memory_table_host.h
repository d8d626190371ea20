// A database for data-manager tests: table files kept in memory by name,
// with a write budget shared by all of them to stop the "machine" at a
// chosen write, and a switch that makes files open read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/tests/memory_test_file.h"
#include "engine/field_header.h"
#include "engine/table_client.h"
#include "engine/table_file_host.h"
#include "platform/exception.h"

namespace vl::testing {

// Counts writes (and size changes) of every file of one host; once the
// budget is spent each further one raises, as if the machine had stopped.
struct TWriteBudget {
  int64_t left = -1;  // -1: unlimited
  int64_t used = 0;
  // Called before each write with the file's name and position (a test's
  // way to make a write take time on a manual clock).
  std::function<void(const std::string& name, int64_t position)> on_write;
  void Spend() {
    ++used;
    if (left == 0) throw Exception("TCrashTestFile - the machine stopped");
    if (left > 0) --left;
  }
};

class TCrashTestFile : public TMemoryTestFile {
 public:
  TCrashTestFile(std::string name, TWriteBudget& budget)
      : TMemoryTestFile(std::move(name)), budget_(budget) {}
  int64_t Write(const void* buffer, int64_t count) override {
    if (budget_.on_write) budget_.on_write(FileName(), GetPosition());
    budget_.Spend();
    return TMemoryTestFile::Write(buffer, count);
  }
  void SetSize(int64_t size) override {
    budget_.Spend();
    TMemoryTestFile::SetSize(size);
  }
  void ForceReadOnly(bool value) { set_read_only_flag(value); }

 private:
  TWriteBudget& budget_;
};

class TMemoryTableHost : public TTableFileHost {
 public:
  explicit TMemoryTableHost(std::string key = "memory:test") : key_(std::move(key)) {}

  const std::string& Key() const override { return key_; }
  TAbstractFile* OpenTableFile(std::string_view name, uint8_t, bool create, bool,
                               bool read_only) override {
    auto it = files_.find(Lower(name));
    if (it == files_.end()) {
      if (!create || refuse_create_) throw Exception("no such file");
      it = files_.emplace(Lower(name), std::make_unique<TCrashTestFile>(std::string(name), budget))
               .first;
    } else if (create) {
      it->second->bytes().clear();
    }
    it->second->ForceReadOnly(read_only || read_only_files_);
    ++open_count_;
    return it->second.get();
  }
  void CloseTableFile(TAbstractFile*) override { --open_count_; }
  bool TableFileExists(std::string_view name, uint8_t) override {
    return files_.contains(Lower(name));
  }
  bool DeleteTableFile(std::string_view name, uint8_t) override {
    return files_.erase(Lower(name)) > 0;
  }
  bool RenameTableFile(std::string_view old_name, std::string_view new_name, uint8_t) override {
    auto node = files_.extract(Lower(old_name));
    if (node.empty()) return false;
    node.key() = Lower(new_name);
    node.mapped()->SetFileName(std::string(new_name));
    files_.insert(std::move(node));
    return true;
  }
  void CopyTableFileToDisk(std::string_view name) override { copied_.push_back(std::string(name)); }

  std::vector<uint8_t>& Bytes(std::string_view name) { return files_.at(Lower(name))->bytes(); }
  bool Has(std::string_view name) const { return files_.contains(Lower(name)); }
  int open_count() const { return open_count_; }
  void set_read_only_files(bool value) { read_only_files_ = value; }
  void set_refuse_create(bool value) { refuse_create_ = value; }
  const std::vector<std::string>& copied() const { return copied_; }
  // Copies every file's bytes (a snapshot of the "disk").
  std::map<std::string, std::vector<uint8_t>> Snapshot() const {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& [name, file] : files_) out[name] = file->bytes();
    return out;
  }

  // Puts every file back as the snapshot had it (dropping any other).
  void Restore(const std::map<std::string, std::vector<uint8_t>>& snapshot) {
    files_.clear();
    for (const auto& [name, bytes] : snapshot) {
      auto file = std::make_unique<TCrashTestFile>(name, budget);
      file->bytes() = bytes;
      files_.emplace(name, std::move(file));
    }
  }

  TWriteBudget budget;

 private:
  static std::string Lower(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  }

  std::string key_;
  std::map<std::string, std::unique_ptr<TCrashTestFile>> files_;
  std::vector<std::string> copied_;
  int open_count_ = 0;
  bool read_only_files_ = false;
  bool refuse_create_ = false;
};

// A dataset's settings as a table client.
class TTestClient : public TTableClient {
 public:
  explicit TTestClient(std::string password = {}, bool read_only = false)
      : password_(std::move(password)), read_only_(read_only) {}
  const std::string& TablePassword() const override { return password_; }
  bool TableReadOnly() const override { return read_only_; }
  void SetTableReadOnly(bool value) override { read_only_ = value; }
  bool InMemory() const override { return in_memory; }
  bool Temporary() const override { return temporary; }
  bool CacheEnabled() const override { return cache_enabled; }
  int32_t RecordCountHint() const override { return 1000; }

  bool in_memory = false;
  bool temporary = false;
  bool cache_enabled = true;

 private:
  std::string password_;
  bool read_only_;
};

}  // namespace vl::testing
