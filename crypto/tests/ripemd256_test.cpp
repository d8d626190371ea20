/*
 * Checks the RIPEMD-256 digest against published vectors, and the incremental class against the
 * one-call function. Digests are compared as lower-case hex text. The object is used by calling
 * Update as often as needed, then Finish, then Digest; Reset returns it to the start.
 */
#include "crypto/ripemd256.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "crypto/string_format.h"

namespace vl {
namespace {

// Reads 32 bytes whatever the pointer refers to, so digest must hold a full result.
std::string Hex(const uint8_t* digest) { return EncodeToFormat(digest, 32, fmtHEXL); }

std::string DigestOf(const std::string& text) {
  uint8_t digest[32];
  RipeMD256Digest(text.data(), text.size(), digest);
  return Hex(digest);
}

// Ten digits become 80 bytes, more than one 64-byte block.
std::string EightTimes(const std::string& s) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += s;
  return out;
}

// The published RIPEMD-256 test vectors (from the algorithm's authors).
struct Vector {
  std::string input;
  const char* digest;
};

TEST(RipeMD256Test, PublishedVectors) {
  const Vector vectors[] = {
      {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {"abcdefghijklmnopqrstuvwxyz",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {EightTimes("1234567890"),
       "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {std::string(1000000, 'a'), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(DigestOf(v.input), v.digest) << "input length " << v.input.size();
  }
}

// Split updates must give the one-call digest, whatever the split points
// (block boundaries, the padding edge at 56 bytes, the buffer refilling).
TEST(RipeMD256Test, IncrementalUpdatesMatchOneCall) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  // Padding adds one byte and an 8-byte length: 55 + 1 + 8 fills one 64-byte block, while 56
  // spills into a second. 119 and 120 are the same edge one block later.
  for (size_t total : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string part = data.substr(0, total);
    const std::string expected = DigestOf(part);
    for (size_t chunk : {1u, 3u, 17u, 64u}) {
      THash_RipeMD256 hash;
      for (size_t at = 0; at < part.size(); at += chunk) {
        // The last piece may be shorter: 65 bytes in chunks of 17 end with 14.
        hash.Update(part.data() + at, std::min(chunk, part.size() - at));
      }
      hash.Finish();
      EXPECT_EQ(Hex(hash.Digest()), expected) << total << " bytes in chunks of " << chunk;
    }
  }
}

TEST(RipeMD256Test, ResetStartsOver) {
  THash_RipeMD256 hash;
  hash.Update("junk", 4);
  // Must drop both the four bytes already taken in and their share of the message length, which
  // the padding includes.
  hash.Reset();
  hash.Update("abc", 3);
  hash.Finish();
  EXPECT_EQ(Hex(hash.Digest()), DigestOf("abc"));
  EXPECT_EQ(hash.DigestSize(), 32u);
}

}  // namespace
}  // namespace vl
