// TPasswordRecord: the 172-byte record that keeps a store's random 32-byte
// master key enciphered under the user's password, with a check value and
// optional password-recovery data. It sits in the store header and in the
// directory items of files that carry a password of their own.
//
// Layout (little-endian):
//   offset size field              content
//   0      32   EncryptedKey       master key enciphered under the password
//   32     32   EncryptedPassword  password, zero-padded, enciphered under the
//                                  recovery answer; zero without recovery data
//   64     4    KeyCRC             CRC16 (from 0) of the plain master key
//   68     4    PasswordCRC        CRC16 (from 0) of the zero-padded plain
//                                  password; 0 without recovery data
//   72     100  EncryptedQuestion  recovery question, zero-padded, enciphered
//                                  under kRecoveryQuestionKey; zero without
//                                  recovery data
// Each field is enciphered by a fresh TCipher_Rijndael keyed with the named
// key string, over the whole field. Recovery data is stored only when both
// question and answer are non-empty; nothing in the system reads it back.
//
// Thread use: the functions keep no state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// The fixed key of the recovery question, the same in every store: a store
// written with another value cannot have its question read back. DO NOT
// CHANGE IT.
inline constexpr std::string_view kRecoveryQuestionKey = "Vl:RecoveryQ&A-17";
static_assert(kRecoveryQuestionKey.size() == 17);

inline constexpr size_t kMaxPasswordLength = 32;   // bytes
inline constexpr size_t kMaxQuestionLength = 100;  // bytes

struct TPasswordRecord {
  static constexpr size_t kSize = 172;
  static constexpr size_t kEncryptedKeyOffset = 0;
  static constexpr size_t kEncryptedPasswordOffset = 32;
  static constexpr size_t kKeyCrcOffset = 64;
  static constexpr size_t kPasswordCrcOffset = 68;
  static constexpr size_t kEncryptedQuestionOffset = 72;

  std::array<uint8_t, 32> EncryptedKey{};
  std::array<uint8_t, 32> EncryptedPassword{};
  uint32_t KeyCRC = 0;
  uint32_t PasswordCRC = 0;
  std::array<uint8_t, 100> EncryptedQuestion{};

  // Writes the kSize stored bytes at `dest`.
  void WriteTo(uint8_t* dest) const;
  // Reads kSize stored bytes. Any bytes form a record; a damaged one only
  // fails CheckPasswordRecord.
  static TPasswordRecord ReadFrom(const uint8_t* source);

  bool operator==(const TPasswordRecord&) const = default;
};

static_assert(TPasswordRecord::kEncryptedQuestionOffset + 100 == TPasswordRecord::kSize);

// Builds `rec` around a new random master key. Raises vl::Exception
// "Password length should be shorter then 32" or "Question length should be
// shorter then 100" for over-long texts (sizes in bytes), and
// ECipherException code 3 for an empty password; `rec` is unchanged then.
void CreatePasswordRecord(TPasswordRecord& rec, std::string_view password,
                          std::string_view question, std::string_view answer);

// Deciphers the master key. An empty password gives false and leaves `key`
// as it was. Otherwise `key` becomes 33 bytes, the 32 deciphered bytes and a
// zero byte (the page cipher is keyed with all 33), even when the password
// is wrong; the result is whether their CRC16 equals KeyCRC (a wrong
// password passes about once in 65536).
bool CheckPasswordRecord(const TPasswordRecord& rec, std::string_view password, std::string& key);

}  // namespace vl
