#include "crypto/protection.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/crc32.h"
#include "crypto/ripemd256.h"

namespace vl {
namespace {

// Records the calls it receives and adds 1 to every byte it codes, so a
// test sees both the order of the steps and whether one ran.
class Recorder : public TProtection {
 public:
  explicit Recorder(std::vector<std::string>* log, std::string name,
                    std::shared_ptr<TProtection> protection = nullptr)
      : TProtection(std::move(protection)), log_(log), name_(std::move(name)) {}

  void BeginProcess(TPAction action) override {
    TProtection::BeginProcess(action);
    log_->push_back(name_ + ".begin" + std::to_string(action));
  }
  void EndProcess(TPAction action) override {
    TProtection::EndProcess(action);
    log_->push_back(name_ + ".end" + std::to_string(action));
  }
  void ProcessChunk(void* buffer, size_t size, TPAction action) override {
    TProtection::ProcessChunk(buffer, size, action);
    log_->push_back(name_ + ".chunk" + std::to_string(action));
    if (fail_) throw EProtection("chunk failed");
    if (Performs(action)) {
      auto* p = static_cast<uint8_t*>(buffer);
      for (size_t i = 0; i < size; ++i) ++p[i];
    }
  }
  bool fail_ = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(ProtectionTest, CircularChainIsRefused) {
  std::vector<std::string> log;
  auto a = std::make_shared<Recorder>(&log, "a");
  auto b = std::make_shared<Recorder>(&log, "b", a);
  auto c = std::make_shared<Recorder>(&log, "c", b);
  const std::string text = "Circular Protection detected, Protection Object is invalid.";
  for (const auto& [object, link] :
       {std::pair{a, a}, std::pair{a, b}, std::pair{a, c}, std::pair{b, c}}) {
    const auto before = object->Protection();
    try {
      object->SetProtection(link);
      ADD_FAILURE() << "link accepted";
    } catch (const EProtection& e) {
      EXPECT_EQ(e.Message(), text);
    }
    EXPECT_EQ(object->Protection(), before) << "a refused link leaves the old one";
  }
  // Linking the other way round, or to nothing, is fine.
  c->SetProtection(a);
  EXPECT_EQ(c->Protection(), a);
  c->SetProtection(nullptr);
  EXPECT_EQ(c->Protection(), nullptr);
}

TEST(ProtectionTest, ChainKeepsProtectionAlive) {
  std::vector<std::string> log;
  auto inner = std::make_shared<Recorder>(&log, "inner");
  std::weak_ptr<TProtection> watch = inner;
  Recorder outer(&log, "outer", std::move(inner));
  EXPECT_FALSE(watch.expired());
  outer.SetProtection(nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST(ProtectionTest, ProcessBufferRunsTheChainInOrder) {
  std::vector<std::string> log;
  auto inner = std::make_shared<Recorder>(&log, "inner");
  Recorder outer(&log, "outer", inner);
  uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(outer.ProcessBuffer(data, 3, paEncode), 3u);
  EXPECT_EQ(log, (std::vector<std::string>{"inner.begin2", "outer.begin2", "inner.chunk2",
                                           "outer.chunk2", "inner.end2", "outer.end2"}));
  EXPECT_EQ(data[0], 3);
  EXPECT_EQ(data[2], 5);
}

TEST(ProtectionTest, EndProcessRunsWhenChunkFails) {
  std::vector<std::string> log;
  Recorder p(&log, "p");
  p.fail_ = true;
  uint8_t data[1] = {0};
  EXPECT_THROW(p.ProcessBuffer(data, 1, paEncode), EProtection);
  EXPECT_EQ(log, (std::vector<std::string>{"p.begin2", "p.chunk2", "p.end2"}));
}

TEST(ProtectionTest, ActionsDecideWhatIsPerformed) {
  std::vector<std::string> log;
  Recorder p(&log, "p");
  for (TPAction action : {0, 1, 2, 3, 4}) EXPECT_TRUE(p.Performs(action)) << action;
  for (TPAction action : {5, 6, 7, -1}) EXPECT_FALSE(p.Performs(action)) << action;
  EXPECT_TRUE(p.Performs(8));
  EXPECT_TRUE(p.Performs(1000));

  p.SetActions(ActionBit(paCalc));
  uint8_t data[2] = {10, 20};
  p.ProcessBuffer(data, 2, paEncode);
  EXPECT_EQ(data[0], 10) << "action 2 is no longer in the set";
  p.ProcessBuffer(data, 2, paCalc);
  EXPECT_EQ(data[0], 11);
}

TEST(ProtectionTest, XorBlocksInPlaceAndApart) {
  const uint8_t a[4] = {0x0F, 0xF0, 0xAA, 0x00};
  const uint8_t b[4] = {0xFF, 0xFF, 0x55, 0x12};
  uint8_t dest[4];
  XorBlocks(a, b, 4, dest);
  EXPECT_EQ(dest[0], 0xF0);
  EXPECT_EQ(dest[2], 0xFF);
  EXPECT_EQ(dest[3], 0x12);
  XorBlocks(dest, b, 4, dest);
  EXPECT_EQ(std::memcmp(dest, a, 4), 0);
}

TEST(ProtectionTest, ScrambleBufferStep) {
  // By hand: seed 0, byte 0: seed = 1, byte = 0; byte 0: seed =
  // 134775814, byte = 0x08; the final seed is returned.
  uint8_t data[2] = {0, 0};
  const uint32_t seed = ScrambleBuffer(0, data, 2);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], static_cast<uint8_t>(134775814u >> 24));
  EXPECT_EQ(seed, 134775814u);
  // The step runs over the bytes in order: two halves continue one run.
  uint8_t whole[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t split[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint32_t s1 = ScrambleBuffer(0x12345678u, whole, 8);
  const uint32_t s2 = ScrambleBuffer(ScrambleBuffer(0x12345678u, split, 3), split + 3, 5);
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(std::memcmp(whole, split, 8), 0);
}

// A hash in a chain: with action 3 it digests the data and leaves it as it
// was; the chained protection still runs.
TEST(HashProtectionTest, CalcDigestsDataAndLeavesIt) {
  std::vector<std::string> log;
  auto inner = std::make_shared<Recorder>(&log, "inner");
  inner->SetActions(0);  // sees the calls, changes nothing
  THash_RipeMD256 hash(inner);
  std::string data = "message digest";
  hash.ProcessBuffer(data.data(), data.size(), paCalc);
  EXPECT_EQ(data, "message digest");
  uint8_t expected[32];
  RipeMD256Digest(data.data(), data.size(), expected);
  EXPECT_EQ(std::memcmp(hash.Digest(), expected, 32), 0);
  EXPECT_EQ(log.size(), 3u);
}

// Actions 2 and 4 replace each digest-sized chunk by the running digest;
// action 1 xors with a key stream drawn from the digest, so both depend on
// the state and an action outside the set leaves the data alone.
TEST(HashProtectionTest, EncodeReplacesDataAndActionsGateIt) {
  THash_CRC32 hash;
  uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  hash.ProcessBuffer(data, 6, paEncode);
  THash_CRC32 check;
  check.Update("\1\2\3\4", 4);
  EXPECT_EQ(std::memcmp(data, check.Digest(), 4), 0);
  check.Update("\5\6", 2);
  EXPECT_EQ(std::memcmp(data + 4, check.Digest(), 2), 0);

  uint8_t kept[3] = {7, 8, 9};
  hash.SetActions(ActionBit(paCalc));
  hash.ProcessBuffer(kept, 3, paEncode);
  hash.ProcessBuffer(kept, 3, paDecode);
  EXPECT_EQ(kept[0], 7);
  EXPECT_EQ(kept[2], 9);
}

}  // namespace
}  // namespace vl
