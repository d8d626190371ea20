/*
 * Moves a BLOB value as one string through a stream that the dataset creates for each call. The
 * byte, stream and variant forms all end in GetAsString or WriteAsString, and the field's data
 * type decides whether a variant or a display text is handled as text or as bytes.
 */
#include "platform/blob_fields.h"

#include "platform/data_set.h"
#include "platform/stream.h"

namespace vl {
namespace {

bool IsTextKind(TFieldType type) { return type == ftMemo || type == ftFmtMemo; }

}  // namespace

std::string TBlobField::GetAsString() const {
  // Null is settled before a stream is asked for; a dataset that returns no stream also reads as
  // empty.
  if (IsNull()) return {};
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this),
                                                                bmRead);
  return stream == nullptr ? std::string() : stream->ReadRest();
}

void TBlobField::WriteAsString(std::string_view value) {
  CheckWritable();
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(*this, bmWrite);
  if (stream != nullptr) stream->WriteText(value);
}

std::vector<uint8_t> TBlobField::AsBytes() const {
  const std::string bytes = GetAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TBlobField::SetAsBytes(const std::vector<uint8_t>& bytes) {
  WriteAsString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TBlobField::LoadFromStream(TStream& stream) { WriteAsString(stream.ReadRest()); }

void TBlobField::SaveToStream(TStream& stream) const { stream.WriteText(GetAsString()); }

// An empty value is null, so writing no bytes is enough to clear.
void TBlobField::Clear() { WriteAsString({}); }

Variant TBlobField::GetAsVariant() const {
  if (IsTextKind(DataType())) return Variant(GetAsString());
  return Variant::Bytes(AsBytes());
}

void TBlobField::SetVariant(const Variant& value) {
  // A string given to a binary field is stored as its characters; other values must convert to a
  // byte array.
  if (IsTextKind(DataType()) || value.VarType() == varString || value.VarType() == varOleStr) {
    WriteAsString(value.AsString());
  } else {
    SetAsBytes(value.AsBytes());
  }
}

std::string TBlobField::GetText(bool display) const {
  // The placeholders are for display only; with display false a binary field gives its real bytes.
  if (IsTextKind(DataType()) || !display) return GetAsString();
  if (IsNull()) return {};
  return DataType() == ftGraphic ? "(GRAPHIC)" : "(BLOB)";
}

}  // namespace vl
