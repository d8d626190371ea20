// TBytesField (ftBytes): Size raw bytes. A shorter value is padded with
// zero bytes, a longer one cut. Its Value is a byte array; its text is the
// bytes as they are.
//
// Thread use: as TField.
#pragma once

#include <vector>

#include "platform/field.h"

namespace vl {

class TBytesField : public TField {
 public:
  explicit TBytesField(int32_t size = 16) : TField(ftBytes, size) {}
  size_t DataSize() const override { return static_cast<size_t>(Size()); }

  std::vector<uint8_t> AsBytes() const;
  void SetAsBytes(const std::vector<uint8_t>& bytes);

 protected:
  int DefaultWidth() const override { return Size() * 2; }
  Variant GetAsVariant() const override { return Variant::Bytes(AsBytes()); }
  void SetVariant(const Variant& value) override { SetAsBytes(value.AsBytes()); }
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
};

}  // namespace vl
