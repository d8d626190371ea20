// The fixed-size part of an Accounts record (the Accounts layout: Category,
// Account_Type, Account_Name, Login_ID and Password first), written straight
// into a record buffer for the benchmarks that fill a table below the
// dataset.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/accounts_workload.h"
#include "engine/record_layout.h"

namespace vl::bench {

// Clears record, sets its id and the five texts (each cut to its field).
inline void PutAccountTexts(const TRecordLayout& layout, std::vector<uint8_t>& record,
                            const Account& a, uint32_t id) {
  std::memset(record.data(), 0, record.size());
  layout.SetRecordId(record.data(), id);
  const std::string* texts[] = {&a.category, &a.type, &a.name, &a.login, &a.password};
  for (int field = 0; field < 5; ++field) {
    const std::string& value = *texts[field];
    std::memcpy(record.data() + layout.FieldOffset(field), value.data(),
                std::min<size_t>(value.size(), layout.FieldSize(field) - 1));
  }
}

}  // namespace vl::bench
