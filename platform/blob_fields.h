// The BLOB field classes: TBlobField (ftBlob, binary), TMemoField (ftMemo,
// UTF-8 text), TGraphicField (ftGraphic) and TFmtMemoField (ftFmtMemo).
//
// A BLOB field keeps no bytes in the record buffer: its value is read and
// written as a whole through a stream from TDataSet::CreateBlobStream, which
// the caller owns for the duration of one read or write. Null means "no
// value" as the dataset reports it (an empty value is null).
//
// Modified() is set by the dataset's BLOB stream when a value was written
// and cleared by the dataset when the record is posted or cancelled.
//
// Thread use: as TField.
#pragma once

#include <vector>

#include "platform/field.h"

namespace vl {

class TStream;

class TBlobField : public TField {
 public:
  TBlobField() : TBlobField(ftBlob) {}
  size_t DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }

  std::vector<uint8_t> AsBytes() const;
  void SetAsBytes(const std::vector<uint8_t>& bytes);
  // Replaces the value by the rest of stream, from its position.
  void LoadFromStream(TStream& stream);
  // Appends the value to stream.
  void SaveToStream(TStream& stream) const;
  // Empties the value (through a write stream, so the dataset sees it).
  void Clear() override;

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 protected:
  explicit TBlobField(TFieldType type) : TField(type, 0) {}
  Variant GetAsVariant() const override;
  void SetVariant(const Variant& value) override;
  std::string GetAsString() const override;
  void WriteAsString(std::string_view value) override;
  // Binary kinds show "(BLOB)" or "(GRAPHIC)" rather than their bytes.
  std::string GetText(bool display) const override;

 private:
  bool modified_ = false;
};

class TMemoField : public TBlobField {
 public:
  TMemoField() : TBlobField(ftMemo) {}

 protected:
  explicit TMemoField(TFieldType type) : TBlobField(type) {}
};

class TFmtMemoField : public TMemoField {
 public:
  TFmtMemoField() : TMemoField(ftFmtMemo) {}
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField() : TBlobField(ftGraphic) {}
};

}  // namespace vl
