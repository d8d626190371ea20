#include "store/single_file_store_factory.h"

#include "platform/exception.h"

namespace vl {

namespace {

// Stands in until the single-file store's plain file system exists: every
// store it is asked for fails, which the registry answers with nil.
class TUnavailableSingleFileStoreFactory : public TSingleFileStoreFactory {
 public:
  std::unique_ptr<TAbstractPlainFileSystem> MakeStore(const std::string& file_name,
                                                      const std::string&, TDatabaseFileMode,
                                                      bool, bool, bool) override {
    throw Exception("Cannot open file \"" + file_name + "\"");
  }
};

}  // namespace

std::unique_ptr<TSingleFileStoreFactory> MakeDefaultSingleFileStoreFactory() {
  return std::make_unique<TUnavailableSingleFileStoreFactory>();
}

}  // namespace vl
