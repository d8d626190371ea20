// Test support: a power cut, simulated under the store's file layer.
//
// TCrashRecorder hands out part-file factories whose files forward to
// ordinary disk files and record every write, truncation and sync, per
// file, in one sequence. A test runs a workload through such a factory and
// marks, after each call that committed something, which committed state
// the store now holds. Afterwards ForEachImage replays the sequence to
// chosen crash points and builds disk images of what a power cut there may
// leave: each file's bytes as of its last sync, plus each later write
// independently kept, lost, or torn at a 512-byte sector boundary (only the
// sectors before, or only those after, reached the disk), and each later
// truncation kept or lost. The images are written as files into a folder,
// where the test opens the store and checks it.
//
// Files are known by identity (as the disk knows them), each under the
// names it has. A file's durable bytes before its first recorded open are
// what the disk held then. Folder entries are simulated when the test
// installs FolderEntries() (a TFolderEntriesScope): a name created, renamed
// or deleted since the folder's last sync may be undone by the crash, each
// independently, and the images cover those combinations too. Without it,
// names count as durable at once.
// Views (memory maps) are not offered, so every byte goes through Write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/disk_file.h"
#include "store/folder_sync.h"
#include "store/huge_file.h"
#include "store/tests/temp_dir.h"

namespace vl::crash {

using Bytes = std::vector<uint8_t>;

struct TOp {
  enum Kind { kWrite, kTruncate, kSync, kMark, kCreate, kRename, kRemove, kFolderSync } kind;
  int file = -1;
  int64_t offset = 0;  // write position, or truncation size
  Bytes bytes;         // written bytes
  int mark = -1;       // committed state for kMark
  std::string path;    // the name created, renamed or removed
  std::string to;      // the new name of a rename
};

// What a crash image does with one unsynced operation.
enum class TFate : uint8_t { kKeep, kLose, kTearKeepFirst, kTearKeepLast };

class TCrashRecorder : public std::enable_shared_from_this<TCrashRecorder> {
 public:
  // Only operations while recording are logged (setup work is durable).
  bool recording = true;

  TPartFileFactory Factory();
  // The folder entries to install while the workload runs.
  TFolderEntries& FolderEntries() {
    simulate_names_ = true;
    return entries_;
  }

  // The workload's committed state number `state` is what the store holds
  // from here on.
  void Mark(int state) { ops_.push_back(TOp{TOp::kMark, -1, 0, {}, state, {}, {}}); }

  // The file that path names now (a new one, empty, for a path that names
  // nothing); a path first met that exists on disk brings its bytes.
  int FileId(const std::string& path) {
    Know(path);
    auto it = names_.find(path);
    if (it != names_.end()) return it->second;
    const int id = NewFile(path, {});
    names_[path] = id;
    if (recording && simulate_names_) {
      ops_.push_back(TOp{TOp::kCreate, id, 0, {}, -1, path, {}});
    } else {
      base_names_[path] = id;
    }
    return id;
  }
  void Record(TOp op) {
    if (recording) ops_.push_back(std::move(op));
  }

  const std::vector<TOp>& Ops() const { return ops_; }
  // Indices of the sync operations, of files and of the folder (crash
  // points just before each).
  std::vector<size_t> SyncPoints() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < ops_.size(); ++i) {
      if (ops_[i].kind == TOp::kSync || ops_[i].kind == TOp::kFolderSync) out.push_back(i);
    }
    return out;
  }
  // Every write and truncation index.
  std::vector<size_t> WritePoints() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < ops_.size(); ++i) {
      if (ops_[i].kind == TOp::kWrite || ops_[i].kind == TOp::kTruncate) out.push_back(i);
    }
    return out;
  }

  // The state of the disk at crash point `point` (the operations before it
  // have happened): per file its durable bytes and its unsynced operations;
  // the names as of the folder's last sync and the name changes since; the
  // last committed state marked before the point and whether another mark
  // follows (the state being committed may then be the result).
  struct TCut {
    std::vector<Bytes> durable;
    std::vector<std::vector<const TOp*>> pending;
    std::map<std::string, int> names;
    std::vector<const TOp*> folder_pending;
    int committed = -1;
    int next = -1;
  };
  TCut CutAt(size_t point) const {
    TCut cut;
    cut.durable = base_;
    cut.pending.resize(base_.size());
    cut.names = base_names_;
    for (size_t i = 0; i < point && i < ops_.size(); ++i) {
      const TOp& op = ops_[i];
      if (op.kind == TOp::kMark) {
        cut.committed = op.mark;
      } else if (op.kind == TOp::kSync) {
        for (const TOp* p : cut.pending[static_cast<size_t>(op.file)]) {
          Apply(cut.durable[static_cast<size_t>(op.file)], *p, TFate::kKeep, 0);
        }
        cut.pending[static_cast<size_t>(op.file)].clear();
      } else if (op.kind == TOp::kFolderSync) {
        for (const TOp* p : cut.folder_pending) ApplyName(cut.names, *p);
        cut.folder_pending.clear();
      } else if (op.kind == TOp::kCreate || op.kind == TOp::kRename || op.kind == TOp::kRemove) {
        cut.folder_pending.push_back(&op);
      } else {
        cut.pending[static_cast<size_t>(op.file)].push_back(&op);
      }
    }
    for (size_t i = point; i < ops_.size(); ++i) {
      if (ops_[i].kind == TOp::kMark) {
        cut.next = ops_[i].mark;
        break;
      }
    }
    return cut;
  }

  // Applies one change of a name (one that no longer applies, its source
  // gone with an undone change, is left out).
  static void ApplyName(std::map<std::string, int>& names, const TOp& op) {
    if (op.kind == TOp::kCreate) {
      names[op.path] = op.file;
    } else if (op.kind == TOp::kRemove) {
      names.erase(op.path);
    } else if (op.kind == TOp::kRename) {
      auto it = names.find(op.path);
      if (it == names.end()) return;
      const int id = it->second;
      names.erase(it);
      names[op.to] = id;
    }
  }

  // Applies one operation with its fate; boundary is the 512-byte aligned
  // file offset where a torn write splits.
  static void Apply(Bytes& file, const TOp& op, TFate fate, int64_t boundary) {
    if (fate == TFate::kLose) return;
    if (op.kind == TOp::kTruncate) {
      file.resize(static_cast<size_t>(op.offset), 0);
      return;
    }
    int64_t from = op.offset, to = op.offset + static_cast<int64_t>(op.bytes.size());
    if (fate == TFate::kTearKeepFirst) to = boundary;
    if (fate == TFate::kTearKeepLast) from = boundary;
    if (static_cast<int64_t>(file.size()) < to) file.resize(static_cast<size_t>(to), 0);
    std::copy(op.bytes.begin() + (from - op.offset), op.bytes.begin() + (to - op.offset),
              file.begin() + from);
  }

  // The sector boundaries strictly inside a write (none: it cannot tear).
  static std::vector<int64_t> Boundaries(const TOp& op) {
    std::vector<int64_t> out;
    if (op.kind != TOp::kWrite) return out;
    const int64_t end = op.offset + static_cast<int64_t>(op.bytes.size());
    for (int64_t b = (op.offset / 512 + 1) * 512; b < end; b += 512) out.push_back(b);
    return out;
  }

  // Writes the image of cut with one fate (and boundary) per pending
  // operation, in the order of Pending(cut), and, per name change since the
  // folder's last sync, whether it is kept (all when none are given), into
  // folder.
  void WriteImage(const TCut& cut, const std::vector<TFate>& fates,
                  const std::vector<int64_t>& boundaries, const std::string& folder,
                  const std::vector<bool>& names_kept = {}) const {
    std::vector<Bytes> files(base_.size());
    size_t k = 0;
    for (size_t f = 0; f < base_.size(); ++f) {
      files[f] = cut.durable[f];
      for (const TOp* op : cut.pending[f]) {
        Apply(files[f], *op, fates[k], boundaries[k]);
        ++k;
      }
    }
    std::map<std::string, int> names = cut.names;
    for (size_t i = 0; i < cut.folder_pending.size(); ++i) {
      if (names_kept.empty() || names_kept[i]) ApplyName(names, *cut.folder_pending[i]);
    }
    for (const auto& [name, id] : names) {
      faults::WriteWholeFile(folder + "/" + ExtractFileName(name), files[static_cast<size_t>(id)]);
    }
  }

  static std::vector<const TOp*> Pending(const TCut& cut) {
    std::vector<const TOp*> out;
    for (const auto& list : cut.pending) out.insert(out.end(), list.begin(), list.end());
    return out;
  }

 private:
  // The system's folder operations, recorded.
  class TEntries : public TFolderEntries {
   public:
    explicit TEntries(TCrashRecorder& recorder) : recorder_(recorder) {}
    bool Rename(const std::string& from, const std::string& to, bool replace) override {
      recorder_.Know(from);
      recorder_.Know(to);
      if (!TFolderEntries::Rename(from, to, replace)) return false;
      recorder_.Name(TOp{TOp::kRename, -1, 0, {}, -1, from, to});
      return true;
    }
    bool Remove(const std::string& path) override {
      recorder_.Know(path);
      if (!TFolderEntries::Remove(path)) return false;
      recorder_.Name(TOp{TOp::kRemove, -1, 0, {}, -1, path, {}});
      return true;
    }
    bool Sync(const std::string& folder) override {
      if (!TFolderEntries::Sync(folder)) return false;
      recorder_.Record(TOp{TOp::kFolderSync, -1, 0, {}, -1, {}, {}});
      return true;
    }

   private:
    TCrashRecorder& recorder_;
  };

  int NewFile(const std::string& path, Bytes bytes) {
    paths_.push_back(path);
    base_.push_back(std::move(bytes));
    return static_cast<int>(base_.size()) - 1;
  }
  // A path first met that exists on disk: a file the disk held before.
  void Know(const std::string& path) {
    if (!met_.insert(path).second || names_.count(path) != 0 || !faults::Exists(path)) return;
    const int id = NewFile(path, faults::ReadWholeFile(path));
    names_[path] = id;
    base_names_[path] = id;
  }
  // A name change that happened on disk.
  void Name(TOp op) {
    std::map<std::string, int>& now = names_;
    ApplyName(now, op);
    if (recording) {
      ops_.push_back(std::move(op));
    } else {
      ApplyName(base_names_, op);
    }
  }

  std::vector<TOp> ops_;
  std::vector<std::string> paths_;          // per file: the name it was first met under
  std::vector<Bytes> base_;                 // per file: its bytes when first met
  std::map<std::string, int> names_;        // the names now
  std::map<std::string, int> base_names_;   // the names when first met
  std::set<std::string> met_;
  TEntries entries_{*this};
  bool simulate_names_ = false;
};

class TCrashFile : public TQSFSAbstractFile {
 public:
  TCrashFile(const std::string& name, bool read_only, bool exclusive,
             std::shared_ptr<TCrashRecorder> recorder)
      : TQSFSAbstractFile(name, read_only, exclusive),
        inner_(name, read_only, exclusive),
        recorder_(std::move(recorder)) {}

  void SetExclusive(bool value) override {
    TQSFSAbstractFile::SetExclusive(value);
    inner_.SetExclusive(value);
  }
  void SetReadOnly(bool value) override {
    TQSFSAbstractFile::SetReadOnly(value);
    inner_.SetReadOnly(value);
  }
  void SetPosition(int64_t position) override { inner_.SetPosition(position); }
  int64_t GetPosition() override { return inner_.GetPosition(); }
  void SetSize(int64_t size) override {
    inner_.SetSize(size);
    recorder_->Record(TOp{TOp::kTruncate, id_, size, {}, -1, {}, {}});
  }
  int64_t GetSize() override { return inner_.GetSize(); }
  void Close() override { inner_.Close(); }
  bool Flush() override {
    const bool flushed = inner_.Flush();
    if (!ReadOnly()) recorder_->Record(TOp{TOp::kSync, id_, 0, {}, -1, {}, {}});
    return flushed;
  }
  bool Open(bool create) override {
    if (!create && !faults::Exists(FileName())) return false;
    id_ = recorder_->FileId(FileName());
    if (!inner_.Open(create)) return false;
    if (create) recorder_->Record(TOp{TOp::kTruncate, id_, 0, {}, -1, {}, {}});
    return true;
  }
  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Seek(uint16_t origin, int64_t offset) override { return inner_.Seek(origin, offset); }
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t at = inner_.GetPosition();
    const int64_t put = inner_.Write(buffer, count);
    if (count == 0) {
      recorder_->Record(TOp{TOp::kTruncate, id_, at, {}, -1, {}, {}});
    } else if (put > 0) {
      const auto* in = static_cast<const uint8_t*>(buffer);
      recorder_->Record(TOp{TOp::kWrite, id_, at, Bytes(in, in + put), -1, {}, {}});
    }
    return put;
  }
  // The range reads as zeros afterwards: a write of zeros, which a crash
  // may keep or lose like any other.
  bool Discard(int64_t offset, int64_t count) override {
    if (!inner_.Discard(offset, count)) return false;
    recorder_->Record(TOp{TOp::kWrite, id_, offset, Bytes(static_cast<size_t>(count), 0), -1, {}, {}});
    return true;
  }

 private:
  TQSFSDiskFile inner_;
  std::shared_ptr<TCrashRecorder> recorder_;
  int id_ = -1;
};

inline TPartFileFactory TCrashRecorder::Factory() {
  std::shared_ptr<TCrashRecorder> self = shared_from_this();
  return [self](const std::string& name, bool read_only, bool exclusive, bool in_memory) {
    if (in_memory) return MakeDefaultPartFile(name, read_only, exclusive, true);
    return std::unique_ptr<TQSFSAbstractFile>(
        std::make_unique<TCrashFile>(name, read_only, exclusive, self));
  };
}

// Which images to build at each crash point.
struct TImagePlan {
  // Crash points (operation indices).
  std::vector<size_t> points;
  // Random fates per point.
  int random_images = 4;
  // At these points also every single lost write and every single torn
  // write (the others kept).
  std::vector<size_t> exhaustive_points;
  uint32_t seed = 1;
};

// Calls check(folder, cut) for every image of the plan, in a fresh folder
// each time; returns the number of images.
inline int ForEachImage(const TCrashRecorder& recorder, const TImagePlan& plan,
                        const std::function<void(const std::string&,
                                                 const TCrashRecorder::TCut&,
                                                 const std::string&)>& check) {
  std::mt19937 random(plan.seed);
  int images = 0;
  auto run = [&](const TCrashRecorder::TCut& cut, const std::vector<TFate>& fates,
                 const std::vector<int64_t>& boundaries, const std::string& what,
                 const std::vector<bool>& names_kept) {
    faults::TTempDir dir(faults::MemoryBackedBase());
    recorder.WriteImage(cut, fates, boundaries, dir.Path(), names_kept);
    ++images;
    check(dir.Path(), cut, what);
  };
  // Which of the name changes since the folder's last sync an image keeps:
  // every combination of a few, else each one lost alone and all lost.
  auto name_choices = [&](size_t m) {
    std::vector<std::vector<bool>> out;
    if (m == 0) return out;
    if (m <= 6) {
      for (uint32_t bits = 0; bits + 1 < (1u << m); ++bits) {
        std::vector<bool> kept(m);
        for (size_t i = 0; i < m; ++i) kept[i] = ((bits >> i) & 1) != 0;
        out.push_back(kept);
      }
      return out;
    }
    out.emplace_back(m, false);
    for (size_t i = 0; i < m; ++i) {
      std::vector<bool> kept(m, true);
      kept[i] = false;
      out.push_back(kept);
    }
    return out;
  };
  auto visit = [&](size_t point, bool exhaustive) {
    const TCrashRecorder::TCut cut = recorder.CutAt(point);
    const std::vector<const TOp*> pending = TCrashRecorder::Pending(cut);
    const size_t n = pending.size();
    const std::string at = "crash before op " + std::to_string(point) + " (" +
                           std::to_string(n) + " unsynced, " +
                           std::to_string(cut.folder_pending.size()) + " names)";
    std::vector<int64_t> none(n, 0);
    for (const std::vector<bool>& kept : name_choices(cut.folder_pending.size())) {
      std::string which;
      for (bool k : kept) which += k ? '1' : '0';
      run(cut, std::vector<TFate>(n, TFate::kKeep), none, at + ": names " + which + ", all kept",
          kept);
      if (n > 0) {
        run(cut, std::vector<TFate>(n, TFate::kLose), none,
            at + ": names " + which + ", all lost", kept);
      }
    }
    run(cut, std::vector<TFate>(n, TFate::kKeep), none, at + ": all kept", {});
    if (n == 0) return;
    run(cut, std::vector<TFate>(n, TFate::kLose), none, at + ": all lost", {});
    for (int r = 0; r < plan.random_images; ++r) {
      std::vector<TFate> fates(n);
      std::vector<int64_t> boundaries(n, 0);
      for (size_t i = 0; i < n; ++i) {
        const auto b = TCrashRecorder::Boundaries(*pending[i]);
        const int choices = b.empty() ? 2 : 4;
        fates[i] = static_cast<TFate>(random() % choices);
        if (!b.empty()) boundaries[i] = b[random() % b.size()];
      }
      run(cut, fates, boundaries, at + ": random " + std::to_string(r), {});
    }
    if (!exhaustive) return;
    for (size_t i = 0; i < n; ++i) {
      std::vector<TFate> fates(n, TFate::kKeep);
      fates[i] = TFate::kLose;
      run(cut, fates, none, at + ": op " + std::to_string(i) + " lost", {});
      const auto b = TCrashRecorder::Boundaries(*pending[i]);
      if (b.empty()) continue;
      std::vector<int64_t> boundaries(n, 0);
      boundaries[i] = b[b.size() / 2];
      fates[i] = TFate::kTearKeepFirst;
      run(cut, fates, boundaries, at + ": op " + std::to_string(i) + " torn, first part kept", {});
      fates[i] = TFate::kTearKeepLast;
      run(cut, fates, boundaries, at + ": op " + std::to_string(i) + " torn, last part kept", {});
    }
  };
  for (size_t point : plan.points) visit(point, false);
  for (size_t point : plan.exhaustive_points) visit(point, true);
  return images;
}

}  // namespace vl::crash
