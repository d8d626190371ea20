/*
 * Creates the file registry on first use and takes the engine down from its users to its
 * foundations: session, data managers, database managers, registry.
 */
#include "engine/engine_state.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "engine/data_manager.h"
#include "engine/database_manager.h"
#include "engine/session.h"

namespace vl {

namespace {
std::unique_ptr<TPFSManager>& Registry() {
  // The holder is never freed, so it still exists when the exit handler resets the registry.
  static auto* registry = new std::unique_ptr<TPFSManager>;
  return *registry;
}
}  // namespace

void InstallTableEngineShutDown() {
  static const bool installed = std::atexit(ShutDownTableEngine) == 0;
  (void)installed;
}

TPFSManager& PFSManager() {
  auto& registry = Registry();
  if (!registry) {
    InstallTableEngineShutDown();
    registry = std::make_unique<TPFSManager>();
  }
  return *registry;
}

void ShutDownTableEngine() {
  try {
    DefaultSession().SetActive(false);
  } catch (const std::exception&) {
  }
  FreeAllDataManagers();
  FreeAllDatabaseManagers();
  Registry().reset();
}

}  // namespace vl
