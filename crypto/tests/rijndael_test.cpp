#include "crypto/rijndael.h"

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/rijndael_core.h"
#include "crypto/ripemd256.h"
#include "platform/exception.h"

namespace vl {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// Mode 0 written out step by step from its definition, one block at a time
// through the portable block function, independent of the cipher class and
// of the kernels' fused loops.
class ReferenceCoder {
 public:
  explicit ReferenceCoder(const std::string& key_string, const uint8_t* iv = nullptr) {
    uint8_t key[32];
    RipeMD256Digest(key_string.data(), key_string.size(), key);
    ExpandRijndaelKey(key, 32, schedule_);
    if (iv != nullptr) {
      std::memcpy(chain_, iv, 16);
    } else {
      std::memset(chain_, 0xFF, 16);
      E(chain_);
    }
  }

  Bytes Encode(const Bytes& in) { return Code(in, /*encode=*/true); }
  Bytes Decode(const Bytes& in) { return Code(in, /*encode=*/false); }

 private:
  void E(uint8_t* b) { PortableRijndaelKernel().encipher_block(schedule_, b); }
  void D(uint8_t* b) { PortableRijndaelKernel().decipher_block(schedule_, b); }

  Bytes Code(const Bytes& in, bool encode) {
    Bytes out(in.size());
    size_t pos = 0;
    for (; pos + 16 <= in.size(); pos += 16) {
      uint8_t block[16];
      if (encode) {
        // C := E(P xor F); F := C xor F
        for (int i = 0; i < 16; ++i) block[i] = in[pos + i] ^ chain_[i];
        E(block);
        for (int i = 0; i < 16; ++i) chain_[i] ^= block[i];
      } else {
        // P := D(C) xor F; F := C xor F
        std::memcpy(block, &in[pos], 16);
        D(block);
        for (int i = 0; i < 16; ++i) {
          block[i] ^= chain_[i];
          chain_[i] ^= in[pos + i];
        }
      }
      std::memcpy(&out[pos], block, 16);
    }
    if (pos < in.size()) {
      // K := E(F); out := in xor K; F := F xor K
      uint8_t k[16];
      std::memcpy(k, chain_, 16);
      E(k);
      for (size_t i = pos; i < in.size(); ++i) out[i] = in[i] ^ k[i - pos];
      for (int i = 0; i < 16; ++i) chain_[i] ^= k[i];
    }
    return out;
  }

  RijndaelSchedule schedule_;
  uint8_t chain_[16];
};

Bytes Encode(TCipher& cipher, const Bytes& in) {
  Bytes out = in;
  cipher.EncodeBuffer(out.data(), out.data(), out.size());
  return out;
}

Bytes Decode(TCipher& cipher, const Bytes& in) {
  Bytes out = in;
  cipher.DecodeBuffer(out.data(), out.data(), out.size());
  return out;
}

TEST(RijndaelCipherTest, KeyedWithTheExampleKeyGivesThisCiphersBlockResult) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  uint8_t block[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  TCipher_Rijndael cipher;
  cipher.SetKey(key, 32, nullptr);
  EXPECT_EQ(cipher.Rounds(), 14);
  cipher.EncipherBlock(block);
  EXPECT_EQ(ToHex(block, 16), "7db8ca4ebc1555cd9b4e8c321b572299");
  cipher.DecipherBlock(block);
  EXPECT_EQ(ToHex(block, 16), "00112233445566778899aabbccddeeff");
}

TEST(RijndaelCipherTest, KeySizesAreClampedToTheKeyRange) {
  uint8_t key[40];
  for (int i = 0; i < 40; ++i) key[i] = static_cast<uint8_t>(i);
  const Bytes data = RandomBytes(40, 1);

  TCipher_Rijndael cut, exact, negative, empty;
  cut.SetKey(key, 40, nullptr);
  exact.SetKey(key, 32, nullptr);
  EXPECT_EQ(Encode(cut, data), Encode(exact, data));

  negative.SetKey(key, -7, nullptr);
  empty.SetKey(nullptr, 0, nullptr);
  EXPECT_EQ(negative.Rounds(), 10);
  EXPECT_EQ(Encode(negative, data), Encode(empty, data));
}

// The byte layout every stored page, record and BLOB depends on, at the
// lengths where the whole blocks and the final part meet.
TEST(RijndaelCipherTest, BuffersMatchTheModeDefinitionAndComeBack) {
  const std::string key_string = "correct horse";
  for (size_t length : {0, 1, 15, 16, 17, 20, 31, 32, 127, 128, 129, 4096, 4100}) {
    SCOPED_TRACE(length);
    const Bytes plain = RandomBytes(length, static_cast<uint32_t>(length));

    TCipher_Rijndael encoder(key_string);
    const Bytes cipher_text = Encode(encoder, plain);
    ASSERT_EQ(cipher_text.size(), length);
    ReferenceCoder reference(key_string);
    EXPECT_EQ(cipher_text, reference.Encode(plain));

    TCipher_Rijndael decoder(key_string);
    EXPECT_EQ(Decode(decoder, cipher_text), plain);
  }
}

TEST(RijndaelCipherTest, OutOfPlaceCodingEqualsInPlaceAndLeavesTheSource) {
  const Bytes plain = RandomBytes(4096 + 5, 2);
  TCipher_Rijndael a("k"), b("k");
  const Bytes in_place = Encode(a, plain);
  Bytes out(plain.size());
  b.EncodeBuffer(plain.data(), out.data(), plain.size());
  EXPECT_EQ(out, in_place);

  TCipher_Rijndael c("k");
  Bytes back(plain.size());
  c.DecodeBuffer(in_place.data(), back.data(), in_place.size());
  EXPECT_EQ(back, plain);
}

TEST(RijndaelCipherTest, ChainCarriesOverBetweenCallsUntilReset) {
  const Bytes plain = RandomBytes(64, 3);
  TCipher_Rijndael fresh1("key"), fresh2("key");
  const Bytes first = Encode(fresh1, plain);
  EXPECT_EQ(Encode(fresh2, plain), first);

  // Same object again: the chain continues, so the output differs...
  const Bytes second = Encode(fresh1, plain);
  EXPECT_NE(second, first);
  // ...and equals coding both buffers in one call.
  TCipher_Rijndael whole("key");
  Bytes twice = plain;
  twice.insert(twice.end(), plain.begin(), plain.end());
  const Bytes both = Encode(whole, twice);
  EXPECT_EQ(Bytes(both.begin() + 64, both.end()), second);

  // After ResetChain the object codes like a freshly created one.
  fresh1.ResetChain();
  EXPECT_EQ(Encode(fresh1, plain), first);
  fresh1.ResetChain();
  EXPECT_EQ(Decode(fresh1, first), plain);
}

TEST(RijndaelCipherTest, BlockRangeDecodesLikeTheWholeBufferWithoutTheRest) {
  // A page's data area: 254 blocks coded in one chain.
  const Bytes plain = RandomBytes(254 * 16, 4);
  TCipher_Rijndael coder("range key");
  const Bytes coded = Encode(coder, plain);
  struct Case {
    size_t first, count;
  } const cases[] = {{0, 1}, {0, 254}, {1, 1}, {31, 33}, {253, 1}, {100, 0}};
  TCipher_Rijndael decoder("range key");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
    // Whatever the chain held before, the range starts from the buffer's own.
    Decode(decoder, coded);
    Bytes out(c.count * 16 + 1, 0xAB);
    decoder.DecodeBlockRange(coded.data(), c.first, c.count, out.data());
    EXPECT_TRUE(std::equal(out.begin(), out.end() - 1, plain.begin() + c.first * 16));
    EXPECT_EQ(out.back(), 0xAB);
  }
  // A changed block anywhere before the range changes what the range
  // deciphers to, as in the whole buffer: the chain folds in every one.
  Bytes damaged = coded;
  damaged[5 * 16] ^= 1;
  Bytes out(16);
  decoder.DecodeBlockRange(damaged.data(), 9, 1, out.data());
  EXPECT_FALSE(std::equal(out.begin(), out.end(), plain.begin() + 9 * 16));
}

TEST(RijndaelCipherTest, KeyStringsAreBytesIncludingZeros) {
  const Bytes plain = RandomBytes(32, 4);
  const std::string with_zero("a\0b", 3);
  TCipher_Rijndael a(with_zero), b(std::string("a")), c(std::string("a\0c", 3));
  const Bytes out = Encode(a, plain);
  EXPECT_NE(out, Encode(b, plain));
  EXPECT_NE(out, Encode(c, plain));
  ReferenceCoder reference(with_zero);
  EXPECT_EQ(out, reference.Encode(plain));

  // SetKeyString on an existing object rekeys it completely.
  TCipher_Rijndael rekeyed("something else");
  Encode(rekeyed, plain);
  rekeyed.SetKeyString(with_zero);
  EXPECT_EQ(Encode(rekeyed, plain), out);
}

TEST(RijndaelCipherTest, ExplicitInitialVectorStartsTheChain) {
  uint8_t key[32];
  RipeMD256Digest("iv test", 7, key);
  const Bytes iv = RandomBytes(16, 5);
  const Bytes plain = RandomBytes(50, 6);

  TCipher_Rijndael cipher;
  cipher.SetKey(key, 32, iv.data());
  ReferenceCoder reference("iv test", iv.data());
  EXPECT_EQ(Encode(cipher, plain), reference.Encode(plain));
}

TEST(RijndaelCipherTest, CopiedKeyCodesLikeAFreshCipher) {
  const Bytes plain = RandomBytes(4096, 7);
  TCipher_Rijndael master("master key");
  Encode(master, plain);  // leaves the master's chain advanced

  TCipher_Rijndael copy;
  copy.CopyKeyFrom(master);
  TCipher_Rijndael fresh("master key");
  EXPECT_EQ(Encode(copy, plain), Encode(fresh, plain));

  // Copying an unkeyed cipher unkeys the copy.
  TCipher_Rijndael unkeyed;
  copy.CopyKeyFrom(unkeyed);
  EXPECT_FALSE(copy.Initialized());
  Bytes buffer(16);
  EXPECT_THROW(copy.EncodeBuffer(buffer.data(), buffer.data(), 16), ECipherException);

  // Copying from itself only resets the chain.
  master.CopyKeyFrom(master);
  TCipher_Rijndael again("master key");
  EXPECT_EQ(Encode(master, plain), Encode(again, plain));
}

TEST(RijndaelCipherTest, UnkeyedCipherRefusesEveryUseWithCodeThree) {
  TCipher_Rijndael cipher("");
  EXPECT_FALSE(cipher.Initialized());
  uint8_t buffer[20] = {};
  const std::vector<std::function<void()>> uses = {
      [&] { cipher.EncodeBuffer(buffer, buffer, sizeof buffer); },
      [&] { cipher.DecodeBuffer(buffer, buffer, sizeof buffer); },
      [&] { cipher.EncodeBuffer(buffer, buffer, 0); },
      [&] { cipher.EncipherBlock(buffer); },
      [&] { cipher.DecipherBlock(buffer); },
      [&] { cipher.ProcessBuffer(buffer, sizeof buffer, paEncode); },
  };
  for (size_t i = 0; i < uses.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      uses[i]();
      ADD_FAILURE() << "no exception";
    } catch (const ECipherException& e) {
      EXPECT_EQ(e.ErrorCode(), ECipherException::kNotInitialized);
      EXPECT_STREQ(e.what(),
                   "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
    }
  }
  for (uint8_t b : buffer) EXPECT_EQ(b, 0);
}

TEST(RijndaelCipherTest, RejectsNullAndOverlappingBuffers) {
  TCipher_Rijndael cipher("k");
  Bytes buffer(64);
  EXPECT_THROW(cipher.EncodeBuffer(nullptr, buffer.data(), 16), EInternalError);
  EXPECT_THROW(cipher.DecodeBuffer(buffer.data(), nullptr, 16), EInternalError);
  EXPECT_THROW(cipher.EncodeBuffer(buffer.data(), buffer.data() + 16, 32), EInternalError);
  EXPECT_THROW(cipher.DecodeBuffer(buffer.data() + 1, buffer.data(), 32), EInternalError);
  EXPECT_THROW(cipher.SetKey(nullptr, 16, nullptr), EInternalError);
  // Adjacent buffers do not overlap, and empty buffers may be null.
  EXPECT_NO_THROW(cipher.EncodeBuffer(buffer.data(), buffer.data() + 32, 32));
  EXPECT_NO_THROW(cipher.EncodeBuffer(nullptr, nullptr, 0));
}

// The protection slots: a whole buffer is coded from the start of the chain,
// action 1 undoes the others, chained protections run in reverse order when
// decoding, and action 3 leaves the data as it was.
TEST(RijndaelProtectionTest, ProcessBufferCodesFromAResetChain) {
  const Bytes plain = RandomBytes(100, 8);
  TCipher_Rijndael cipher("slot key");
  ReferenceCoder reference("slot key");
  const Bytes expected = reference.Encode(plain);

  for (TPAction action : {paDefault, paEncode}) {
    Bytes buffer = plain;
    EXPECT_EQ(cipher.ProcessBuffer(buffer.data(), buffer.size(), action), buffer.size());
    EXPECT_EQ(buffer, expected);
  }
  Bytes buffer = expected;
  cipher.ProcessBuffer(buffer.data(), buffer.size(), paDecode);
  EXPECT_EQ(buffer, plain);
}

TEST(RijndaelProtectionTest, ChainedProtectionsRoundTrip) {
  const Bytes plain = RandomBytes(77, 9);
  auto inner = std::make_shared<TCipher_Rijndael>("inner");
  TCipher_Rijndael outer("outer", inner);

  Bytes buffer = plain;
  outer.ProcessBuffer(buffer.data(), buffer.size(), paEncode);
  TCipher_Rijndael inner_alone("inner"), outer_alone("outer");
  EXPECT_EQ(buffer, Encode(outer_alone, Encode(inner_alone, plain)));

  outer.ProcessBuffer(buffer.data(), buffer.size(), paDecode);
  EXPECT_EQ(buffer, plain);
}

TEST(RijndaelProtectionTest, ActionsOutsideTheSetLeaveTheData) {
  const Bytes plain = RandomBytes(40, 10);
  TCipher_Rijndael cipher("k");
  cipher.SetActions(ActionBit(paDecode));
  Bytes buffer = plain;
  cipher.ProcessBuffer(buffer.data(), buffer.size(), paEncode);
  EXPECT_EQ(buffer, plain);
}

TEST(RijndaelProtectionTest, CalculateAdvancesTheChainButLeavesTheData) {
  // Longer than the scratch piece the calculation works through, and not a
  // whole number of blocks, so the pieces must join exactly.
  const Bytes plain = RandomBytes(600, 11);
  const Bytes probe = RandomBytes(16, 12);

  TCipher_Rijndael calculated("k");
  Bytes buffer = plain;
  calculated.ProcessBuffer(buffer.data(), buffer.size(), paCalc);
  EXPECT_EQ(buffer, plain);

  TCipher_Rijndael encoded("k");
  Encode(encoded, plain);
  EXPECT_EQ(Encode(calculated, probe), Encode(encoded, probe));
}

}  // namespace
}  // namespace vl
