/*
 * Creates password records, moves them to and from their stored bytes, and recovers the master key
 * from them. Creation draws a random key, notes its CRC16 and enciphers it under the password,
 * adding recovery data if both texts are present. Checking deciphers the key and compares the
 * CRC16, so the password itself is never compared. The plain key of a new record lives only in a
 * local buffer that is wiped on success and on failure.
 */
#include "crypto/password_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "crypto/crc.h"
#include "crypto/random_key.h"
#include "crypto/rijndael.h"
#include "crypto/secure_wipe.h"
#include "platform/exception.h"

namespace vl {
namespace {

// Writing byte by byte keeps the stored form independent of the host's byte order: 0xBEEF is
// stored as EF BE 00 00.
void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A new cipher for each field starts its chain at the initial vector, so a field can be deciphered
// without the others.
template <size_t N>
void EncipherField(std::string_view key_string, std::array<uint8_t, N>& field) {
  TCipher_Rijndael cipher(key_string);
  cipher.EncodeBuffer(field.data(), field.data(), field.size());
}

// Fills `rec` around `master_key` (32 bytes); the limits are checked.
void BuildRecord(TPasswordRecord& rec, const uint8_t* master_key, std::string_view password,
                 std::string_view question, std::string_view answer) {
  // Starting from a zeroed record supplies the padding of short texts and leaves the recovery
  // fields zero when they are not used.
  rec = TPasswordRecord{};
  // The check value must be taken while the key is still plain, since the field is enciphered in
  // place below.
  rec.KeyCRC = CRC16(0, master_key, 32);
  std::copy_n(master_key, 32, rec.EncryptedKey.begin());
  EncipherField(password, rec.EncryptedKey);
  if (!question.empty() && !answer.empty()) {
    // These copies have no bounds check of their own; they rely on the caller having limited the
    // question to 100 bytes and the password to 32.
    std::copy(question.begin(), question.end(), rec.EncryptedQuestion.begin());
    std::copy(password.begin(), password.end(), rec.EncryptedPassword.begin());
    EncipherField(kRecoveryQuestionKey, rec.EncryptedQuestion);
    // This covers all 32 bytes, padding included, and must come before the field is enciphered
    // under the answer.
    rec.PasswordCRC = CRC16(0, rec.EncryptedPassword.data(), rec.EncryptedPassword.size());
    EncipherField(answer, rec.EncryptedPassword);
  }
}

}  // namespace

void TPasswordRecord::WriteTo(uint8_t* dest) const {
  std::memcpy(dest + kEncryptedKeyOffset, EncryptedKey.data(), EncryptedKey.size());
  std::memcpy(dest + kEncryptedPasswordOffset, EncryptedPassword.data(), EncryptedPassword.size());
  PutLE32(dest + kKeyCrcOffset, KeyCRC);
  PutLE32(dest + kPasswordCrcOffset, PasswordCRC);
  std::memcpy(dest + kEncryptedQuestionOffset, EncryptedQuestion.data(), EncryptedQuestion.size());
}

TPasswordRecord TPasswordRecord::ReadFrom(const uint8_t* source) {
  TPasswordRecord rec;
  std::memcpy(rec.EncryptedKey.data(), source + kEncryptedKeyOffset, rec.EncryptedKey.size());
  std::memcpy(rec.EncryptedPassword.data(), source + kEncryptedPasswordOffset,
              rec.EncryptedPassword.size());
  rec.KeyCRC = GetLE32(source + kKeyCrcOffset);
  rec.PasswordCRC = GetLE32(source + kPasswordCrcOffset);
  std::memcpy(rec.EncryptedQuestion.data(), source + kEncryptedQuestionOffset,
              rec.EncryptedQuestion.size());
  return rec;
}

void CreatePasswordRecord(TPasswordRecord& rec, std::string_view password,
                          std::string_view question, std::string_view answer) {
  if (password.size() > kMaxPasswordLength) {
    throw Exception("Password length should be shorter then " + std::to_string(kMaxPasswordLength));
  }
  if (question.size() > kMaxQuestionLength) {
    throw Exception("Question length should be shorter then " + std::to_string(kMaxQuestionLength));
  }
  uint8_t master_key[32];
  FillRandomKey(master_key, sizeof(master_key));
  // Building into a local leaves rec untouched if the cipher raises, as it does for an empty
  // password.
  TPasswordRecord built;
  try {
    BuildRecord(built, master_key, password, question, answer);
  } catch (...) {
    SecureWipe(master_key, sizeof(master_key));
    throw;
  }
  SecureWipe(master_key, sizeof(master_key));
  rec = built;
}

bool CheckPasswordRecord(const TPasswordRecord& rec, std::string_view password, std::string& key) {
  if (password.empty()) return false;
  // Only the first 32 bytes are deciphered into; the last one stays zero as part of the returned
  // key.
  std::string plain(33, '\0');
  TCipher_Rijndael cipher(password);
  cipher.DecodeBuffer(rec.EncryptedKey.data(), plain.data(), 32);
  // CRC16 from 0 leaves the high 16 bits zero, so a stored KeyCRC with any of them set matches no
  // password.
  const bool right = CRC16(0, plain.data(), 32) == rec.KeyCRC;
  // The old key is wiped before the move replaces it.
  SecureWipe(key);
  key = std::move(plain);
  return right;
}

}  // namespace vl
