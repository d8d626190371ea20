// CreateField: a new field object of the class for a stored field type, as
// a dataset makes its default fields and a caller its persistent ones.
//
// Thread use: a free function without shared state.
#pragma once

#include <memory>
#include <string_view>

#include "platform/field.h"

namespace vl {

// A field named name of the class for type, with size for the sized types
// (ftString, ftWideString, ftBytes). A type that no field class stands for
// raises EDatabaseError "Field '<name>' is of an unknown type".
std::unique_ptr<TField> CreateField(TFieldType type, std::string_view name, int32_t size = 0);

}  // namespace vl
