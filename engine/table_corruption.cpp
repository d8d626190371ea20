#include "engine/table_corruption.h"

namespace vl {

void RaiseTableCorrupted(std::string_view file_name, int64_t offset, std::string_view what) {
  std::string message = "Error in TQuorDataManager.OpenTable - table file \"";
  message += file_name;
  message += "\" is corrupted: ";
  message += what;
  message += " (offset " + std::to_string(offset) + ").";
  throw ETableCorrupted(std::move(message), std::string(file_name), offset);
}

}  // namespace vl
