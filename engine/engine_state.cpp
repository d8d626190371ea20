#include "engine/engine_state.h"

#include <memory>

#include "engine/data_manager.h"
#include "engine/database_manager.h"

namespace vl {

namespace {
std::unique_ptr<TPFSManager>& Registry() {
  static std::unique_ptr<TPFSManager> registry;
  return registry;
}
}  // namespace

TPFSManager& PFSManager() {
  auto& registry = Registry();
  if (!registry) registry = std::make_unique<TPFSManager>();
  return *registry;
}

void ShutDownTableEngine() {
  FreeAllDataManagers();
  FreeAllDatabaseManagers();
  Registry().reset();
}

}  // namespace vl
