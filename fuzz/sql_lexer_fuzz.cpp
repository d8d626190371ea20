// Tokenizes arbitrary bytes as an SQL script, once without parameters and
// once with a parameter list that answers some names, and walks every
// statement with the cursor the parsers use. The lexer may raise only its
// own errors.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "base/tbl_exception.h"
#include "platform/database_error.h"
#include "sql/lexer.h"

namespace {

// Names beginning with a digit are missing; the others get a type chosen by
// their length.
class FuzzParams : public vl::TParamSource {
 public:
  bool FindParam(std::string_view name, vl::TParamValue& value) const override {
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') return false;
    static constexpr vl::TFieldType kTypes[] = {vl::ftString, vl::ftInteger, vl::ftFloat,
                                                vl::ftDate,   vl::ftTime,    vl::ftDateTime,
                                                vl::ftMemo,   vl::ftBoolean, vl::ftWideString};
    value.DataType = kTypes[name.size() % std::size(kTypes)];
    value.IsNull = name.size() % 4 == 0;
    value.Text = name;
    value.WideText.assign(1, u'w');
    value.Number = static_cast<double>(name.size() % 1000) * 1.25;
    return true;
  }
};

void Walk(vl::TQuorLexer& lexer) {
  vl::TToken token;
  while (lexer.NextCommand()) {
    while (lexer.GetNextToken(token)) {
    }
    lexer.SetPosition(0, token);
    lexer.PeekNextToken(token);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  try {
    vl::TQuorLexer lexer(sql);
    Walk(lexer);
  } catch (const vl::QTblException&) {
  }
  const FuzzParams params;
  try {
    vl::TQuorLexer lexer(sql, &params);
    Walk(lexer);
  } catch (const vl::QTblException&) {
  } catch (const vl::EDatabaseError&) {
  }
  return 0;
}
