/*
 * Builds the error text for damaged table files and throws it, with the detail kept apart from the
 * routine name.
 */
#include "engine/table_corruption.h"

namespace vl {

void RaiseTableCorrupted(std::string_view file_name, int64_t offset, std::string_view what,
                         std::string_view routine) {
  std::string detail = "table file \"";
  detail += file_name;
  detail += "\" is corrupted: ";
  detail += what;
  detail += " (offset " + std::to_string(offset) + ").";
  std::string message = "Error in " + std::string(routine) + " - " + detail;
  throw ETableCorrupted(std::move(message), std::move(detail), std::string(file_name), offset);
}

void RaiseShortRead(const TAbstractFile& file, int64_t offset, std::string_view what,
                    std::string_view routine) {
  // Kept in a local because the view passed on points into it until the message is built.
  const std::string failure = file.ReadFailure();
  RaiseTableCorrupted(file.FileName(), offset, failure.empty() ? what : failure, routine);
}

}  // namespace vl
