// Test support: a table component on a database component that is open
// (found by its name), itself open.
#pragma once

#include <memory>
#include <string>

#include "engine/quor_table.h"

namespace vl::testing {

inline std::unique_ptr<TQuorTable> OpenTable(const std::string& database, const std::string& table) {
  auto component = std::make_unique<TQuorTable>();
  component->SetDatabaseName(database);
  component->SetTableName(table);
  component->Open();
  return component;
}

}  // namespace vl::testing
