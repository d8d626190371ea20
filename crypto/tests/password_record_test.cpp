/*
 * Exercises the password record: CreatePasswordRecord fills it, CheckPasswordRecord recovers the
 * master key from it, and WriteTo and ReadFrom move it to and from its 172 stored bytes. The
 * master key is encrypted under the password and confirmed by a CRC16 of its plain bytes. Recovery
 * data is a second, optional path: the question is encrypted under a fixed key and the password
 * under the answer. Tests that need repeatable refusals build the record by hand around a fixed
 * master key instead of a random one.
 */
#include "crypto/password_record.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "crypto/cipher.h"
#include "crypto/crc.h"
#include "crypto/rijndael.h"

namespace vl {
namespace {

// Decrypts a whole field with a fresh cipher, so no state is carried over from an earlier field.
// The result keeps the zero padding and has the full field length N, which is why callers compare
// it with Padded text.
template <size_t N>
std::string Decipher(std::string_view key_string, const std::array<uint8_t, N>& field) {
  std::string out(N, '\0');
  TCipher_Rijndael cipher(key_string);
  cipher.DecodeBuffer(field.data(), out.data(), N);
  return out;
}

template <size_t N>
bool AllZero(const std::array<uint8_t, N>& field) {
  for (uint8_t b : field) {
    if (b != 0) return false;
  }
  return true;
}

// Gives the plain text as the record holds it before encryption: "secret" becomes 6 characters and
// 26 zero bytes for a 32-byte field.
std::string Padded(std::string_view text, size_t size) {
  std::string out(text);
  out.resize(size, '\0');
  return out;
}

// A record around a known master key, built by hand from the layout, so
// that the check does not depend on the random key.
TPasswordRecord RecordAround(const std::string& master_key, std::string_view password) {
  TPasswordRecord rec;
  TCipher_Rijndael cipher(password);
  cipher.EncodeBuffer(master_key.data(), rec.EncryptedKey.data(), 32);
  // The CRC covers the plain key, not the encrypted bytes, so it can only be compared after
  // decryption.
  rec.KeyCRC = CRC16(0, master_key.data(), 32);
  return rec;
}

TEST(PasswordRecordTest, CheckDeliversTheMasterKey) {
  TPasswordRecord rec;
  CreatePasswordRecord(rec, "correct horse", "", "");
  std::string key = "old";
  ASSERT_TRUE(CheckPasswordRecord(rec, "correct horse", key));
  // The delivered string is the 32 key bytes plus one zero byte; code that needs the key alone
  // must take the first 32.
  ASSERT_EQ(key.size(), 33u);
  EXPECT_EQ(key[32], '\0');
  // The 32 bytes are the key the record was built around.
  EXPECT_EQ(CRC16(0, key.data(), 32), rec.KeyCRC);
  // Encrypting the delivered key again must reproduce the stored field, which a CRC16 match alone
  // would not prove.
  std::array<uint8_t, 32> again{};
  TCipher_Rijndael cipher("correct horse");
  cipher.EncodeBuffer(key.data(), again.data(), 32);
  EXPECT_EQ(again, rec.EncryptedKey);
}

TEST(PasswordRecordTest, WrongPasswordsAreRefused) {
  // A fixed key gives the same outcome on every run. With a random one, a wrong password could now
  // and then decrypt to bytes whose 16-bit CRC happens to match.
  const std::string master_key = "0123456789abcdefghijklmnopqrstuv";
  const std::string password("pass\0word", 9);  // key strings may hold zero bytes
  const TPasswordRecord rec = RecordAround(master_key, password);
  std::string key;
  ASSERT_TRUE(CheckPasswordRecord(rec, password, key));
  EXPECT_EQ(key, master_key + std::string(1, '\0'));

  // The near misses each catch one shortcut: stopping at the zero byte, ignoring case, and
  // treating a trailing zero byte as padding.
  for (const std::string& wrong : {std::string("pass"), std::string("Pass\0word", 9),
                                   std::string("pass\0word\0", 10), std::string("x")}) {
    key.clear();
    EXPECT_FALSE(CheckPasswordRecord(rec, wrong, key)) << wrong;
    // The return value alone tells whether the key is right, since a refused password still
    // overwrites the output with 33 bytes.
    EXPECT_EQ(key.size(), 33u) << "the key is handed back even when wrong";
    EXPECT_NE(key.substr(0, 32), master_key);
  }
  // An empty password is the exception: it is refused before the output is touched.
  key = "unchanged";
  EXPECT_FALSE(CheckPasswordRecord(rec, "", key));
  EXPECT_EQ(key, "unchanged");
}

TEST(PasswordRecordTest, LengthLimits) {
  TPasswordRecord rec;
  // Both texts fill their fields to the last byte, so no zero terminator is left; readers must go
  // by the field size.
  CreatePasswordRecord(rec, std::string(32, 'p'), std::string(100, 'q'), "a");
  std::string key;
  EXPECT_TRUE(CheckPasswordRecord(rec, std::string(32, 'p'), key));
  EXPECT_EQ(Decipher(kRecoveryQuestionKey, rec.EncryptedQuestion), std::string(100, 'q'));
  EXPECT_EQ(Decipher("a", rec.EncryptedPassword), std::string(32, 'p'));

  const TPasswordRecord before = rec;
  struct Case {
    std::string password, question;
    const char* message;
  };
  // Each case is one character over its limit, 33 and 101, and the other text is short, so the
  // message shows which check fired.
  const Case cases[] = {
      {std::string(33, 'p'), "", "Password length should be shorter then 32"},
      {"p", std::string(101, 'q'), "Question length should be shorter then 100"},
  };
  for (const Case& c : cases) {
    try {
      CreatePasswordRecord(rec, c.password, c.question, "answer");
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(rec, before) << "nothing is written";
  }
}

TEST(PasswordRecordTest, EmptyPasswordCannotKeyTheCipher) {
  TPasswordRecord rec;
  CreatePasswordRecord(rec, "p", "", "");
  const TPasswordRecord before = rec;
  try {
    // The error comes from the cipher, not from a length check, and the record must still be as it
    // was.
    CreatePasswordRecord(rec, "", "question", "answer");
    ADD_FAILURE() << "an empty password built a record";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode(), ECipherException::kNotInitialized);
  }
  EXPECT_EQ(rec, before);
}

TEST(PasswordRecordTest, RecoveryDataOnlyWithQuestionAndAnswer) {
  // Question and answer count only as a pair. With either one missing, all three recovery fields
  // are zero while the password itself still opens the record.
  const std::pair<const char*, const char*> without[] = {{"question", ""}, {"", "answer"}, {"", ""}};
  for (const auto& [question, answer] : without) {
    TPasswordRecord rec;
    CreatePasswordRecord(rec, "secret", question, answer);
    EXPECT_TRUE(AllZero(rec.EncryptedPassword)) << question << "/" << answer;
    EXPECT_EQ(rec.PasswordCRC, 0u);
    EXPECT_TRUE(AllZero(rec.EncryptedQuestion));
    std::string key;
    EXPECT_TRUE(CheckPasswordRecord(rec, "secret", key));
  }

  TPasswordRecord rec;
  CreatePasswordRecord(rec, "secret", "First pet?", "Rex");
  EXPECT_EQ(Decipher(kRecoveryQuestionKey, rec.EncryptedQuestion), Padded("First pet?", 100));
  EXPECT_EQ(Decipher("Rex", rec.EncryptedPassword), Padded("secret", 32));
  // This CRC runs over all 32 padded bytes, not over the 6 characters of the password.
  EXPECT_EQ(rec.PasswordCRC, CRC16(0, Padded("secret", 32).data(), 32));
}

TEST(PasswordRecordTest, EachRecordHasItsOwnMasterKey) {
  TPasswordRecord a, b;
  CreatePasswordRecord(a, "same", "Where?", "Here");
  CreatePasswordRecord(b, "same", "Where?", "Here");
  // Only the master key is random. The recovery fields follow from password, question and answer,
  // so equal inputs give equal bytes.
  EXPECT_NE(a.EncryptedKey, b.EncryptedKey);
  EXPECT_EQ(a.EncryptedQuestion, b.EncryptedQuestion);
  EXPECT_EQ(a.EncryptedPassword, b.EncryptedPassword);
  EXPECT_EQ(a.PasswordCRC, b.PasswordCRC);
  std::string key_a, key_b;
  EXPECT_TRUE(CheckPasswordRecord(a, "same", key_a));
  EXPECT_TRUE(CheckPasswordRecord(b, "same", key_b));
  EXPECT_NE(key_a, key_b);
}

TEST(PasswordRecordTest, StoredBytesAtTheirOffsets) {
  TPasswordRecord rec;
  // Rising values make a shifted or reversed field show up at its first and last byte.
  for (size_t i = 0; i < 32; ++i) {
    rec.EncryptedKey[i] = static_cast<uint8_t>(0x10 + i);
    rec.EncryptedPassword[i] = static_cast<uint8_t>(0x80 + i);
  }
  for (size_t i = 0; i < 100; ++i) rec.EncryptedQuestion[i] = static_cast<uint8_t>(i);
  rec.KeyCRC = 0x0000BEEFu;
  rec.PasswordCRC = 0x12345678u;

  // One extra byte on each side holds 0xEE to reveal writes outside the record; starting at bytes
  // + 1 also gives WriteTo an odd offset within the array.
  uint8_t bytes[TPasswordRecord::kSize + 2];
  std::memset(bytes, 0xEE, sizeof(bytes));
  rec.WriteTo(bytes + 1);
  EXPECT_EQ(bytes[0], 0xEE);
  EXPECT_EQ(bytes[TPasswordRecord::kSize + 1], 0xEE) << "writes exactly 172 bytes";
  const uint8_t* p = bytes + 1;
  EXPECT_EQ(p[0], 0x10);
  EXPECT_EQ(p[31], 0x10 + 31);
  EXPECT_EQ(p[32], 0x80);
  EXPECT_EQ(p[63], 0x80 + 31);
  // KeyCRC sits at offset 64, after two 32-byte fields, low byte first: 0x0000BEEF is stored as EF
  // BE 00 00. PasswordCRC follows at 68 and the question at 72, which ends at 171.
  EXPECT_EQ((std::array<uint8_t, 4>{p[64], p[65], p[66], p[67]}),
            (std::array<uint8_t, 4>{0xEF, 0xBE, 0x00, 0x00}));
  EXPECT_EQ((std::array<uint8_t, 4>{p[68], p[69], p[70], p[71]}),
            (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(p[72], 0);
  EXPECT_EQ(p[171], 99);
  EXPECT_EQ(TPasswordRecord::ReadFrom(p), rec);
}

// A damaged record is refused by the check, whatever its bytes.
TEST(PasswordRecordTest, DamagedRecordFailsTheCheck) {
  const std::string master_key(32, '\x5A');
  TPasswordRecord rec = RecordAround(master_key, "pw");
  std::string key;
  // The stored CRC is compared in all 32 bits, so the right password fails too.
  rec.KeyCRC |= 0x00010000u;  // a CRC16 never has high bits
  EXPECT_FALSE(CheckPasswordRecord(rec, "pw", key));
  rec = RecordAround(master_key, "pw");
  rec.EncryptedKey[31] ^= 1;
  EXPECT_FALSE(CheckPasswordRecord(rec, "pw", key));
}

}  // namespace
}  // namespace vl
