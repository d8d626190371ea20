#include "store/single_file_store_factory.h"

#include "store/qsfs_plain_file_system.h"

namespace vl {

namespace {

// Makes the plain file system of a single-file store; whatever refuses
// (the file, its lock, its password, its layout) raises from the store's
// construction, so no half-open store is ever handed out.
class TQSFSStoreFactory : public TSingleFileStoreFactory {
 public:
  std::unique_ptr<TAbstractPlainFileSystem> MakeStore(const std::string& file_name,
                                                      const std::string& password,
                                                      TDatabaseFileMode file_mode, bool read_only,
                                                      bool in_memory, bool create_new) override {
    return std::make_unique<TQSFSPlainFileSystem>(file_name, password, fsmSingleFile, file_mode,
                                                  read_only, in_memory, create_new);
  }
};

}  // namespace

std::unique_ptr<TSingleFileStoreFactory> MakeDefaultSingleFileStoreFactory() {
  return std::make_unique<TQSFSStoreFactory>();
}

}  // namespace vl
