/*
 * Tests the paged store file from both sides: pages go in through TPageFileManager, the raw file
 * bytes are read back and sometimes changed, and the file is opened again. The store header lies
 * at kPart, and page n at kPart + n * page size, with a 32-byte page header before its data. Pages
 * must be added before they are written, and a writer must be closed before another can open the
 * same file. Page calls report failure by returning false and setting LastError, while opening a
 * missing or damaged store throws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/checksum.h"
#include "store/corruption.h"
#include "store/page_file.h"
#include "store/store_status.h"
#include "store/tests/temp_dir.h"

namespace vl {
namespace {

using faults::ReadWholeFile;
using faults::TTempDir;
using faults::WriteWholeFile;

constexpr int64_t kPart = TPartFileHeader::kSize;  // the part header before the store header

// The last argument limits the size of one part. With -1 the store stays in a single file, which
// the byte tests rely on when they read path alone. An empty password makes a store without
// encryption.
std::unique_ptr<TPageFileManager> Create(const std::string& path, std::string_view password = {},
                                         int32_t page_size = 4096, int32_t extent = 8) {
  return std::make_unique<TPageFileManager>(path, TPageFileManager::kCreateMode, password, "", "",
                                            false, page_size, extent, -1);
}

// The page size and extent passed here do not describe the file: a store made with 4096-byte pages
// still reports 4096 after this call. Mode 0x12 opens for writing, so the manager that created the
// store must be gone by then.
std::unique_ptr<TPageFileManager> Open(const std::string& path, std::string_view password = {},
                                       uint16_t mode = 0x12) {
  return std::make_unique<TPageFileManager>(path, mode, password, "", "", false, 544, 2, -1);
}

// Copies the bytes because the offset need not be aligned for a uint32_t. The value is in host
// byte order. Nothing checks the range, so at + 4 must not pass the end of bytes.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Rewrites a header field of a closed store and fixes the check word, so
// that only the field itself is wrong.
void PatchHeader(const std::string& path, size_t offset, uint32_t value) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  std::memcpy(bytes.data() + kPart + offset, &value, 4);
  uint8_t raw[TStoreHeader::kSize];
  std::memcpy(raw, bytes.data() + kPart, sizeof raw);
  // The new value must be in place before the check word is computed. The word is stored at offset
  // 8 and covers the bytes from 12 on, so storing it does not change the sum.
  const uint32_t check = TStoreHeader::ComputeCheckWord(raw);
  std::memcpy(bytes.data() + kPart + 8, &check, 4);
  WriteWholeFile(path, bytes);
}

// A store of `pages` pages past the header, each written with its number.
void WritePages(TPageFileManager& pf, int32_t pages, uint8_t encryption) {
  // Numbering starts at 1 whatever the store already holds: on a store with pages, the first ones
  // are overwritten while the page count still grows. A failed ASSERT leaves only this helper, and
  // the calling test goes on.
  ASSERT_TRUE(pf.AddPages(pages));
  TPageBuffer page;
  pf.InitPageBuffer(page);
  for (int32_t n = 1; n <= pages; ++n) {
    page.Header.PageType = kPageTypeFileData;
    page.Header.EncryptionType = encryption;
    std::memset(page.Data.data(), n, page.Data.size());
    // The count -1 stands for the whole data area, and the empty key makes an encrypted page use
    // the store's master key. The fill is the low byte of n, so a page read from the wrong place
    // shows another value.
    ASSERT_TRUE(pf.WritePage(page, n, -1, {}));
  }
}

TEST(PageFileTest, NewStoreHeaderBytes) {
  TTempDir dir;
  const std::string path = dir / "new.vltlgr";
  // Destroying the manager closes the file, so the bytes read next are what a new store leaves on
  // disk.
  Create(path).reset();
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kPart + 256));  // page 0 is not padded
  const uint8_t* h = bytes.data() + kPart;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 8), "TVSFSSGN");
  const uint8_t version[] = {0xCD, 0xCC, 0x2C, 0x40};
  EXPECT_EQ(std::memcmp(h + 12, version, 4), 0);
  EXPECT_EQ(U32(bytes, kPart + 16), 4096u);
  EXPECT_EQ(U32(bytes, kPart + 20), 8u);
  EXPECT_EQ(U32(bytes, kPart + 24), 1u);
  // The words at 28, 32, 36, 40 and 44 are zero in a new store. The 1 at offset 48 is the page
  // count, which includes the header page itself.
  for (size_t at = 28; at < 48; at += 4) EXPECT_EQ(U32(bytes, kPart + at), 0u) << at;
  EXPECT_EQ(U32(bytes, kPart + 48), 1u);
  for (size_t at = 52; at < 256; ++at) EXPECT_EQ(h[at], 0) << at;  // no password, not encrypted
  uint32_t check = 0;
  // An XOR of the 61 words from offset 12 to 252. The signature and the check word itself stay
  // outside it.
  for (size_t at = 12; at < 256; at += 4) check ^= U32(bytes, kPart + at);
  EXPECT_EQ(U32(bytes, kPart + 8), check);
}

TEST(PageFileTest, PageBytesMatchTheLayout) {
  TTempDir dir;
  const std::string path = dir / "p.vltlgr";
  auto pf = Create(path, "secret", 544, 2);
  ASSERT_TRUE(pf->AddPages(2));
  TPageBuffer page;
  pf->InitPageBuffer(page);
  page.Header.NextPageNo = 7;
  page.Header.PageType = kPageTypeFileMap;
  page.Header.EncryptionType = kEncryptionRijndael;
  for (size_t i = 0; i < page.Data.size(); ++i) page.Data[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> plain = page.Data;
  ASSERT_TRUE(pf->WritePage(page, 1, -1, {}));
  EXPECT_EQ(page.Data, plain);  // the caller's buffer stays plain
  pf->Flush();
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  // Page 1 starts a full page size after the store header, although a header page on its own takes
  // only 256 bytes in the file.
  const size_t at = kPart + 544;
  EXPECT_EQ(static_cast<int32_t>(U32(bytes, at)), 7);
  EXPECT_EQ(bytes[at + 8], kPageTypeFileMap);
  EXPECT_EQ(bytes[at + 9], kEncryptionRijndael);
  EXPECT_EQ(bytes[at + 10], 0);
  for (size_t i = 11; i < 32; ++i) EXPECT_EQ(bytes[at + i], 0);
  const std::vector<uint8_t> stored(bytes.begin() + at + 32, bytes.begin() + at + 544);
  EXPECT_NE(stored, plain);
  // The checksum covers the bytes as stored, after encryption. Damage can therefore be told apart
  // from a wrong key, which leaves the checksum valid.
  EXPECT_EQ(U32(bytes, at + 4), CalcChecksum(stored.data(), stored.size(), 0));
  // The stored bytes are the cipher's output for a freshly keyed cipher.
  std::vector<uint8_t> expected = plain;
  // A cipher keyed just for this page carries no state from other pages. Pages have to be coded
  // this way to be readable in any order.
  TCipher_Rijndael cipher(pf->MasterKey());
  cipher.EncodeBuffer(expected.data(), expected.data(), expected.size());
  EXPECT_EQ(stored, expected);
}

TEST(PageFileTest, PasswordOpensTheMasterKey) {
  TTempDir dir;
  const std::string path = dir / "enc.vltlgr";
  {
    auto pf = Create(path, "right");
    EXPECT_EQ(pf->MasterKey().size(), 33u);
    WritePages(*pf, 3, kEncryptionRijndael);
  }
  // With either password the store opens, but without a master key. The refusal shows up in
  // PasswordAccepted and in the status of page calls, not as an exception, so a caller has to ask.
  for (const char* refused : {"wrong", ""}) {
    auto pf = Open(path, refused);
    EXPECT_TRUE(pf->Encrypted());  // the header reads without the password
    EXPECT_FALSE(pf->PasswordAccepted());
    EXPECT_TRUE(pf->MasterKey().empty());
    TPageBuffer page;
    pf->InitPageBuffer(page);
    EXPECT_FALSE(pf->ReadPage(page, 1, -1, {}, false));
    EXPECT_EQ(pf->LastError(), kStatusDecipher);
    // The page must ask for encryption for the write to need the key. The refused write leaves
    // page 1 alone: with the right password it still reads as all ones below.
    page.Header.EncryptionType = kEncryptionRijndael;
    EXPECT_FALSE(pf->WritePage(page, 1, -1, {}));
    EXPECT_EQ(pf->LastError(), kStatusEncipher);
  }
  auto pf = Open(path, "right");
  EXPECT_TRUE(pf->PasswordAccepted());
  EXPECT_TRUE(pf->Encrypted());
  EXPECT_EQ(pf->PageSize(), 4096);  // the geometry comes from the file
  TPageBuffer page;
  pf->InitPageBuffer(page);
  for (int32_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(pf->ReadPage(page, n, -1, {}, false, kPageTypeFileData));
    EXPECT_EQ(page.Data, std::vector<uint8_t>(4064, static_cast<uint8_t>(n)));
  }
  // A file key of its own codes differently from the master key.
  page.Header.EncryptionType = kEncryptionRijndael;
  // The buffer still holds page 3 from the last turn of the loop, so page 2 is now filled with 3
  // instead of 2, and the comparisons below expect 3.
  ASSERT_TRUE(pf->WritePage(page, 2, -1, "file key"));
  ASSERT_TRUE(pf->ReadPage(page, 2, -1, "file key", false));
  EXPECT_EQ(page.Data, std::vector<uint8_t>(4064, 3));
  ASSERT_TRUE(pf->ReadPage(page, 2, -1, {}, false));  // wrong key: garbage, not an error
  EXPECT_NE(page.Data, std::vector<uint8_t>(4064, 3));
}

TEST(PageFileTest, FlippedDataBitGivesTheChecksumStatus) {
  for (uint8_t encryption : {kEncryptionNone, kEncryptionRijndael}) {
    TTempDir dir;
    const std::string path = dir / "flip.vltlgr";
    const std::string password = encryption == kEncryptionNone ? "" : "pw";
    Create(path, password, 544, 2);
    {
      auto pf = Open(path, password);
      WritePages(*pf, 2, encryption);
    }
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    // Skips pages 0 and 1 and the 32-byte page header, then flips one bit in data byte 100 of page
    // 2. Page 1 must still read, since each page has its own checksum.
    bytes[kPart + 2 * 544 + 32 + 100] ^= 0x10;
    WriteWholeFile(path, bytes);
    auto pf = Open(path, password);
    TPageBuffer page;
    pf->InitPageBuffer(page);
    EXPECT_TRUE(pf->ReadPage(page, 1, -1, {}, false));
    EXPECT_FALSE(pf->ReadPage(page, 2, -1, {}, false));
    EXPECT_EQ(pf->LastError(), kStatusChecksum);
  }
}

TEST(PageFileTest, PartOfAPageReadsLikeTheWholePageAndIsCheckedWhole) {
  // 4096-byte pages have a data area of whole cipher blocks; smaller odd
  // ones end in a final part, which only a read of the whole area deciphers.
  struct Range {
    int32_t from, count;
  };
  // Of 4096 bytes, 4064 are data, which is 254 cipher blocks of 16. Of 550 bytes, 518 are data: 32
  // blocks and 6 bytes over, so the ranges near the end reach that final part.
  for (const int32_t page_size : {4096, 550}) {
    for (const uint8_t encryption : {kEncryptionNone, kEncryptionRijndael}) {
      SCOPED_TRACE(std::to_string(page_size) + "/" + std::to_string(encryption));
      TTempDir dir;
      const std::string path = dir / "part.vltlgr";
      const std::string password = encryption == kEncryptionNone ? "" : "pw";
      const std::string key = encryption == kEncryptionNone ? "" : "file key";
      auto pf = Create(path, password, page_size, 2);
      ASSERT_TRUE(pf->AddPages(1));
      TPageBuffer page;
      pf->InitPageBuffer(page);
      page.Header.PageType = kPageTypeFileData;
      page.Header.EncryptionType = encryption;
      // Neighbouring bytes differ by 7 and a value comes back only after 256 bytes, so data taken
      // from a slightly wrong offset does not match.
      for (size_t i = 0; i < page.Data.size(); ++i) page.Data[i] = static_cast<uint8_t>(i * 7 + 3);
      const std::vector<uint8_t> plain = page.Data;
      ASSERT_TRUE(pf->WritePage(page, 1, -1, key));
      pf->Flush();
      const int32_t size = pf->PageDataSize();
      const int32_t stored_page_size = pf->PageSize();
      // The ranges try block edges: {5, 512} starts inside a block, {17, 16} covers bytes 17 to 32
      // and so touches two blocks, and the next two stop exactly at the end of the data area.
      const Range ranges[] = {{0, 1}, {5, 512}, {17, 16}, {size - 40, 40}, {size - 1, 1}, {0, size}};
      for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(r.from) + "+" + std::to_string(r.count));
        TPageBuffer part;
        pf->InitPageBuffer(part);
        ASSERT_TRUE(pf->ReadPagePart(part, 1, key, r.from, r.count, kPageTypeFileData));
        // The bytes land at their own offset in the buffer, not at its start, so both sides are
        // compared from r.from.
        EXPECT_TRUE(std::equal(part.Data.begin() + r.from, part.Data.begin() + r.from + r.count,
                               plain.begin() + r.from));
      }
      // Two bytes from size - 1 end one past the data area. A range outside the page throws
      // instead of setting a status.
      EXPECT_THROW(pf->ReadPagePart(page, 1, key, size - 1, 2, kPageTypeFileData),
                   EInternalError);
      pf.reset();
      // Damage outside the range read is still found.
      std::vector<uint8_t> bytes = ReadWholeFile(path);
      // The damaged byte is at size / 2, for example 2032 of 4064, far from the 16 bytes read
      // below. The read must fail all the same, because the checksum can only be tested over the
      // whole data area.
      bytes[kPart + stored_page_size + 32 + size / 2] ^= 0x10;
      WriteWholeFile(path, bytes);
      pf = Open(path, password);
      EXPECT_FALSE(pf->ReadPagePart(page, 1, key, 0, 16, kPageTypeFileData));
      EXPECT_EQ(pf->LastError(), kStatusChecksum);
    }
  }
}

TEST(PageFileTest, DamagedHeaderGivesTheHeaderError) {
  TTempDir dir;
  const std::string path = dir / "h.vltlgr";
  {
    auto pf = Create(path, {}, 544, 2);
    ASSERT_TRUE(pf->AddPages(4));
  }
  const std::vector<uint8_t> good = ReadWholeFile(path);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    // When true, the check word is recomputed, so the field's own test has to refuse the value.
    // When false, the old word stays and has to give the change away.
    bool fix_check;
  };
  // The store counts 5 pages with its header page. Some values lie just past a limit, such as 543
  // and 1025; others are negative when read as signed numbers: 0xFFFFFFFF is -1 and 0x80000000 is
  // the smallest int32_t.
  const Case cases[] = {
      {"signature", 0, 0x58585858, true},
      {"any byte without the check word", 100, 1, false},
      {"page size 0", 16, 0, true},
      {"page size below 544", 16, 543, true},
      {"page size huge", 16, 0x7FFFFFFF, true},
      {"extent 0", 20, 0, true},
      {"extent beyond its cap", 20, 1025, true},
      {"first data page", 24, 2, true},
      {"GAM count", 28, 0x7FFFFFFF, true},
      {"PFS count", 32, 1000, true},
      {"negative PFS count", 32, 0xFFFFFFFF, true},
      {"directory pages", 36, 5, true},
      {"first directory page", 40, 5, true},
      {"directory items", 44, 1, true},
      {"page count 0", 48, 0, true},
      {"negative page count", 48, 0x80000000, true},
  };
  for (const Case& c : cases) {
    // Starts from the good bytes each time, so that the damage of one case is not carried into the
    // next.
    WriteWholeFile(path, good);
    if (c.fix_check) {
      PatchHeader(path, c.offset, c.value);
    } else {
      std::vector<uint8_t> bytes = good;
      bytes[kPart + c.offset] ^= static_cast<uint8_t>(c.value);
      WriteWholeFile(path, bytes);
    }
    try {
      Open(path);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const EStoreCorrupted& e) {
      EXPECT_EQ(e.Message(), kCorruptedHeaderMessage) << c.what;
      EXPECT_EQ(e.PageNo(), 0) << c.what;
    }
  }
  WriteWholeFile(path, good);
  // The unchanged bytes open, so the refusals above come from the changed fields alone.
  EXPECT_NO_THROW(Open(path));
}

TEST(PageFileTest, MissingAndForeignFiles) {
  TTempDir dir;
  EXPECT_THROW(
      {
        try {
          Open(dir / "none.vltlgr");
        } catch (const Exception& e) {
          // This message has the full path, while the corrupted header message below has only the
          // file name. The exception is thrown again so that EXPECT_THROW sees it.
          EXPECT_EQ(e.Message(), "File '" + (dir / "none.vltlgr") + "' not found");
          throw;
        }
      },
      Exception);
  WriteWholeFile(dir / "foreign.vltlgr", std::vector<uint8_t>(1000, 'x'));
  try {
    Open(dir / "foreign.vltlgr");
    ADD_FAILURE();
  } catch (const EStoreCorrupted& e) {
    EXPECT_EQ(e.Message(), "File foreign.vltlgr has corrupted header.");
  }
  // Creation applies the same lower limits as opening: a page size of at least 544 and an extent
  // above zero.
  EXPECT_THROW(Create(dir / "a", {}, 543, 2), Exception);
  EXPECT_THROW(Create(dir / "a", {}, 544, 0), Exception);
}

TEST(PageFileTest, ReadsOutsideTheStoreAndOfTheWrongTypeFail) {
  TTempDir dir;
  auto pf = Create(dir / "r.vltlgr", {}, 544, 2);
  WritePages(*pf, 2, kEncryptionNone);
  TPageBuffer page;
  pf->InitPageBuffer(page);
  struct Case {
    int32_t page_no;
    uint8_t type;
    int32_t status;
  };
  const Case cases[] = {
      {0, kPageTypeAny, kStatusBadPageNo},          // the header page
      {-1, kPageTypeAny, kStatusBadPageNo},         // negative
      {INT32_MIN, kPageTypeAny, kStatusBadPageNo},  // no overflow in the offset
      {3, kPageTypeAny, kStatusBadPageNo},          // at the page count
      {1, kPageTypeFileMap, kStatusWrongPageType},  // a data page asked for as a map
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(pf->ReadPage(page, c.page_no, -1, {}, false, c.type)) << c.page_no;
    EXPECT_EQ(pf->LastError(), c.status) << c.page_no;
  }
  // Inside the page count but past the physical end: a short read.
  ASSERT_TRUE(pf->AddPages(1));
  // Page 3 starts at 3 * 544 = 1632. Ten more bytes cut it inside its 32-byte header; 40 leave the
  // header whole and 8 of the 512 data bytes, hence the two different statuses.
  pf->File().SetSize(3 * 544 + 10);
  EXPECT_FALSE(pf->ReadPage(page, 3, -1, {}, false));
  EXPECT_EQ(pf->LastError(), kStatusHeaderRead);
  pf->File().SetSize(3 * 544 + 40);
  EXPECT_FALSE(pf->ReadPage(page, 3, -1, {}, false));
  EXPECT_EQ(pf->LastError(), kStatusDataRead);
  EXPECT_FALSE(pf->WritePage(page, 0, -1, {}));
  EXPECT_EQ(pf->LastError(), kStatusBadPageNo);
  // This buffer has not been through InitPageBuffer and has no data area for a whole page, which
  // throws. A header-only read accepts such a buffer.
  TPageBuffer empty;
  EXPECT_THROW(pf->ReadPage(empty, 1, -1, {}, false), Exception);
}

TEST(PageFileTest, HeaderOnlyWriteKeepsThePageValid) {
  TTempDir dir;
  auto pf = Create(dir / "h.vltlgr", "pw", 544, 2);
  WritePages(*pf, 1, kEncryptionRijndael);
  TPageBuffer header_only;
  // A count of 0 moves only the page header. It is read before it is written so that the other
  // fields, the encryption type among them, go back as they were; a blank header would lose how
  // the data is stored.
  ASSERT_TRUE(pf->ReadPage(header_only, 1, 0, {}, false));
  header_only.Header.NextPageNo = 42;
  ASSERT_TRUE(pf->WritePage(header_only, 1, 0, {}));
  TPageBuffer page;
  pf->InitPageBuffer(page);
  ASSERT_TRUE(pf->ReadPage(page, 1, -1, {}, false));
  EXPECT_EQ(page.Header.NextPageNo, 42);
  EXPECT_EQ(page.Data, std::vector<uint8_t>(512, 1));
  // SkipDecrypt hands out the stored bytes.
  ASSERT_TRUE(pf->ReadPage(page, 1, -1, {}, true));
  EXPECT_NE(page.Data, std::vector<uint8_t>(512, 1));
}

TEST(PageFileTest, OpenModeBits) {
  TTempDir dir;
  const std::string path = dir / "m.vltlgr";
  Create(path, {}, 544, 2);
  const std::vector<uint8_t> before = ReadWholeFile(path);
  // Neither mode gives write access. Setting PageCount to 99 changes only the header in memory,
  // and the comparison after the loop shows that neither SaveHeader nor closing wrote it out.
  for (uint16_t mode : {uint16_t{0x40}, uint16_t{0}}) {
    auto pf = Open(path, {}, mode);
    EXPECT_TRUE(pf->ReadOnly());
    EXPECT_FALSE(pf->AddPages(1));
    pf->Header().PageCount = 99;
    pf->SaveHeader();  // does nothing
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  // This writer stays open to the end of the test, because the refusal and the reader below are
  // judged against it.
  auto shared = Open(path, {}, 0x22);
  EXPECT_FALSE(shared->ReadOnly());
  EXPECT_FALSE(shared->Exclusive());
  // A second writer is refused even when neither asked for exclusivity; a
  // reader still opens.
  EXPECT_THROW(Open(path, {}, 0x22), EStoreInUse);
  auto reader = Open(path, {}, 0x40);
  EXPECT_TRUE(reader->ReadOnly());
  EXPECT_TRUE(shared->AddPages(1));
}

TEST(PageFileTest, PagesAcrossPartBoundaries) {
  TTempDir dir;
  const std::string path = dir / "parts.vltlgr";
  {
    // The header page and six more take 7 * 544 = 3808 bytes. With parts limited to 1000 bytes
    // they spread over several files, and pages are cut where one part ends.
    TPageFileManager pf(path, TPageFileManager::kCreateMode, "pw", "", "", false, 544, 2, 1000);
    WritePages(pf, 6, kEncryptionRijndael);
    EXPECT_GT(pf.File().PartCount(), 4);
  }
  EXPECT_TRUE(faults::Exists(path + "1"));
  // Open passes -1 as the part size, yet it must find the further parts of a store that is already
  // split.
  auto pf = Open(path, "pw");
  TPageBuffer page;
  pf->InitPageBuffer(page);
  for (int32_t n = 1; n <= 6; ++n) {
    ASSERT_TRUE(pf->ReadPage(page, n, -1, {}, false)) << n;
    EXPECT_EQ(page.Data, std::vector<uint8_t>(512, static_cast<uint8_t>(n)));
  }
}

TEST(PageFileTest, RenameAndDeleteReachEveryPart) {
  TTempDir dir;
  const std::string path = dir / "a.vltlgr";
  TPageFileManager pf(path, TPageFileManager::kCreateMode, "pw", "", "", false, 544, 2, 1000);
  WritePages(pf, 4, kEncryptionRijndael);
  const int parts = pf.File().PartCount();
  ASSERT_GE(parts, 3);
  ASSERT_TRUE(pf.RenameFile(dir / "b.vltlgr"));
  EXPECT_EQ(pf.FileName(), dir / "b.vltlgr");
  // Part 0 has the plain name and part k has k appended, so a rename has to move each of these
  // files.
  for (int k = 0; k < parts; ++k) {
    const std::string suffix = k == 0 ? "" : std::to_string(k);
    EXPECT_FALSE(faults::Exists(path + suffix)) << k;
    EXPECT_TRUE(faults::Exists(dir / ("b.vltlgr" + suffix))) << k;
  }
  TPageBuffer page;
  pf.InitPageBuffer(page);
  // Page 4 covers store bytes 2176 to 2719, past what two parts of 1000 bytes can hold, so this
  // read needs one of the numbered files.
  ASSERT_TRUE(pf.ReadPage(page, 4, -1, {}, false));  // still open, in the last part
  EXPECT_EQ(page.Data, std::vector<uint8_t>(512, 4));
  ASSERT_TRUE(pf.DeleteFile());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(PageFileTest, InMemoryStoresNeverTouchTheDisk) {
  TTempDir dir;
  const std::string path = dir / "mem.vltlgr";
  {
    TPageFileManager pf(path, TPageFileManager::kCreateMode, "pw", "", "", true, 544, 2, 1000);
    WritePages(pf, 5, kEncryptionRijndael);
    EXPECT_FALSE(faults::Exists(path));
    TPageBuffer page;
    pf.InitPageBuffer(page);
    ASSERT_TRUE(pf.ReadPage(page, 5, -1, {}, false));
    EXPECT_EQ(page.Data, std::vector<uint8_t>(512, 5));
  }
  // An in-memory store over an existing file loads it and leaves it as it was.
  Create(path, "pw", 544, 2)->AddPages(2);
  const std::vector<uint8_t> before = ReadWholeFile(path);
  {
    // The file counts 3 pages with its header page, and WritePages adds 2, which makes 5. A store
    // that started empty instead of loading the file would end at 3.
    TPageFileManager pf(path, 0x12, "pw", "", "", true, 544, 2, -1);
    WritePages(pf, 2, kEncryptionRijndael);
    EXPECT_EQ(pf.Header().PageCount, 5);
  }
  EXPECT_EQ(ReadWholeFile(path), before);
}

}  // namespace
}  // namespace vl
