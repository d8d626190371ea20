/*
 * Throws EStoreCorrupted with its own copy of the message text.
 */
#include "store/corruption.h"

namespace vl {

void RaiseCorrupted(int64_t page_no, int64_t offset, std::string_view message) {
  throw EStoreCorrupted(std::string(message), page_no, offset);
}

}  // namespace vl
