/*
 * Keeps the typed, nullable values of SQL parameters and turns named parameters in a text into "?"
 * marks. ParseSQL with create fills the list with untyped parameters, which the setters, SetValue
 * or the Assign methods then give a type and value. A name used twice yields two marks but one
 * parameter, so marks and list entries do not pair up by index.
 */
#include "platform/params.h"

#include "platform/database_error.h"
#include "platform/field.h"
#include "platform/text.h"

namespace vl {
namespace {

bool EndsParamName(char c) {
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and end
  // the name too early.
  if (static_cast<unsigned char>(c) <= ' ') return true;
  switch (c) {
    case ';': case ',': case '(': case ')': case '=': case '<': case '>':
    case '+': case '-': case '*': case '/': case '|': case ':': case '.':
      return true;
    default:
      return false;
  }
}

}  // namespace

void TParam::Set(TFieldType type, Variant value) {
  data_type_ = type;
  value_ = std::move(value);
  bound_ = true;
}

void TParam::SetValue(const Variant& value) {
  // Only an untyped parameter takes its type from the value; one with a type keeps it even when
  // the variant is of another kind. A null or empty variant matches no case, so the type stays
  // unknown and a later value can still choose it.
  if (data_type_ == ftUnknown) {
    switch (value.VarType()) {
      case varSmallint: case varShortInt: case varByte: data_type_ = ftSmallint; break;
      case varInteger: data_type_ = ftInteger; break;
      case varWord: data_type_ = ftWord; break;
      // An unsigned 32-bit value can exceed the range of ftInteger, so it takes the 64-bit type.
      case varLongWord: case varInt64: data_type_ = ftLargeint; break;
      case varSingle: case varDouble: data_type_ = ftFloat; break;
      case varCurrency: data_type_ = ftCurrency; break;
      case varDate: data_type_ = ftDateTime; break;
      case varBoolean: data_type_ = ftBoolean; break;
      case varString: data_type_ = ftString; break;
      case varOleStr: data_type_ = ftWideString; break;
      case varArray | varByte: data_type_ = ftBlob; break;
      default: break;
    }
  }
  // An empty variant is stored as null, yet the parameter still counts as bound.
  value_ = value.IsEmpty() ? Variant::Null() : value;
  bound_ = true;
}

std::string TParam::AsString() const { return IsNull() ? std::string() : value_.AsString(); }
std::u16string TParam::AsWideString() const {
  return IsNull() ? std::u16string() : value_.AsWideString();
}
int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
double TParam::AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
bool TParam::AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }

std::vector<uint8_t> TParam::AsBlob() const {
  if (IsNull()) return {};
  // Wide text is converted to a byte string first; other kinds go straight through AsBytes.
  if (value_.VarType() == varOleStr) {
    const std::string text = value_.AsString();
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  return value_.AsBytes();
}

void TParam::AssignField(const TField& field) { AssignFieldValue(field, field.Value()); }

void TParam::AssignFieldValue(const TField& field, const Variant& value) {
  // Unlike SetValue, this replaces a type set earlier, and does so for a null value too.
  data_type_ = field.DataType();
  value_ = value.IsEmpty() ? Variant::Null() : value;
  bound_ = true;
}

void TParam::Assign(const TParam& source) {
  name_ = source.name_;
  data_type_ = source.data_type_;
  value_ = source.value_;
  bound_ = source.bound_;
}

TParam& TParams::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<size_t>(index)];
}

TParam& TParams::CreateParam(TFieldType type, std::string_view name) {
  // The list holds pointers, so its growth moves those and not the parameters, and references
  // handed out earlier stay valid. Duplicate names are not checked here; ParseSQL looks a name up
  // before it creates one.
  items_.push_back(std::make_unique<TParam>(std::string(name), type));
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& param : items_) {
    if (SameText(param->Name(), name)) return param.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) DatabaseError("Parameter '" + std::string(name) + "' not found");
  return *param;
}

void TParams::Assign(const TParams& source) {
  // Clear would destroy the source's parameters before they could be copied.
  if (&source == this) return;
  Clear();
  for (const auto& param : source.items_) CreateParam(ftUnknown, {}).Assign(*param);
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& param : source.items_) {
    // Names match without regard to case, and Assign copies the name as well, so the target ends
    // up with the source's spelling.
    if (TParam* target = FindParam(param->Name())) target->Assign(*param);
  }
}

std::string TParams::ParseSQL(std::string_view sql, bool create) {
  if (create) Clear();
  std::string result;
  result.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // Quoted text, bracketed names and comments are copied as they are; a
    // doubled quote simply closes and reopens the quoted run.
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t end = sql.find(close, i + 1);
      // A quote or bracket left open runs to the end of the text, so a colon after it is not a
      // parameter.
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      result.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      result.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
      result.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      // This branch must come before the one for a single colon, which would read "a::b" as an
      // empty name and then a parameter b.
      result += ':';
      i += 2;
    } else if (c == ':') {
      size_t end = i + 1;
      while (end < sql.size() && !EndsParamName(sql[end])) ++end;
      const std::string_view name = sql.substr(i + 1, end - i - 1);
      // A colon with no name after it, as in "a : b", is ordinary text.
      if (name.empty()) {
        result += ':';
      } else {
        // With create, "x = :Id or y = :id" gives two marks and one parameter named Id. Without it
        // the list is left alone.
        if (create && FindParam(name) == nullptr) CreateParam(ftUnknown, name);
        result += '?';
      }
      // The character that ended the name is not consumed, so the next round handles it: ":a,:b"
      // becomes "?,?".
      i = end;
    } else {
      result += c;
      ++i;
    }
  }
  return result;
}

}  // namespace vl
