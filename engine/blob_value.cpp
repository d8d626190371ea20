/*
 * Turns a BLOB value into the bytes kept in the table's blocks and back. Encoding drops a graphic
 * header, takes the CRC of the plain bytes, compresses, enciphers and pads; decoding undoes this
 * in reverse and checks the CRC last, so a wrong result of any earlier step shows there. The
 * directory row carries both sizes and the CRC text from one side to the other. The read buffers
 * lend their room to successive decodes and are wiped between them.
 */
#include "engine/blob_value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "base/compression.h"
#include "crypto/crc32.h"
#include "crypto/secure_wipe.h"
#include "platform/exception.h"

namespace vl {

namespace {

constexpr size_t kGraphicHeaderSize = 8;
constexpr size_t kCrcChars = TRecordLayout::kCrcSlotSize - 1;
constexpr const char* kWrite = "Error in TQuorDataManager.tvWriteBLOBValue - ";
constexpr const char* kRead = "Error in TQuorDataManager.tvReadBLOBValue - ";

// Writing and reading both cut the CRC text here, so the two stay comparable.
std::string Text(const std::string& text) { return text.substr(0, kCrcChars); }

// CrcText of the bytes, computed as it computes it but without making a
// hash object for every value.
std::string CrcTextOf(const uint8_t* data, size_t size) {
  char text[kCrcTextLength];
  CrcTextChars(data, size, text);
  return std::string(text, kCrcTextLength);
}

}  // namespace

// The length test comes first because bytes up to index 9 are read; bytes 4 to 7 may hold
// anything.
bool IsStreamGraphic(std::span<const uint8_t> bytes) {
  return bytes.size() >= 10 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 &&
         bytes[3] == 1 && bytes[8] == 'B' && bytes[9] == 'M';
}

std::vector<uint8_t> EncodeBLOBValue(std::span<const uint8_t> plain, bool graphic_field,
                                     uint8_t compression, TRecordCipher* cipher,
                                     int32_t block_size, TBLOBHeader& row,
                                     TBLOBDeflater* deflater) {
  // Only the view moves: the CRC and PlainSize below then cover the bitmap from "BM" on.
  if (graphic_field && IsStreamGraphic(plain)) plain = plain.subspan(kGraphicHeaderSize);
  // Rounding up to whole blocks adds at most block_size - 1 bytes, so this margin keeps the padded
  // size within int32_t.
  if (plain.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - block_size)) {
    throw Exception(std::string(kWrite) + "value too large");
  }
  std::string crc;
  try {
    crc = Text(CrcTextOf(plain.data(), plain.size()));
  } catch (const std::exception&) {
    throw Exception(std::string(kWrite) + "crc calc error");
  }
  std::vector<uint8_t> stored;
  if (compression != 0) {
    const bool packed = deflater != nullptr && compression == 1
                            ? deflater->Compress(plain.data(), plain.size(), stored)
                            : tvCompressBuffer(plain.data(), plain.size(), stored, compression);
    // Packing can make incompressible data larger, so the limit is tested again on the result.
    if (!packed ||
        stored.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - block_size)) {
      throw Exception(std::string(kWrite) + "tvCompress compressing error! mode = " +
                      std::to_string(compression) + ", tSize = " + std::to_string(plain.size()) +
                      ", hSize = " + std::to_string(stored.size()));
    }
  } else {
    stored.assign(plain.begin(), plain.end());
  }
  // Taken before padding: the cipher covers just these bytes, and the zeros added later stay
  // unenciphered.
  const size_t stored_size = stored.size();
  if (cipher != nullptr) {
    try {
      cipher->Encode(stored.data(), stored_size);
    } catch (const std::exception&) {
      throw Exception(std::string(kWrite) + "decoding error.");
    }
  }
  const auto block = static_cast<size_t>(block_size);
  // With blocks of 512, 1000 bytes become (1000 + 511) / 512 = 2 blocks, 1024 bytes; an exact
  // multiple gains nothing and 0 stays 0.
  stored.resize((stored_size + block - 1) / block * block, 0);
  row.StoredSize = static_cast<int32_t>(stored_size);
  row.PlainSize = static_cast<int32_t>(plain.size());
  row.CrcText.fill(0);
  row.CrcText[0] = static_cast<uint8_t>(crc.size());
  std::memcpy(row.CrcText.data() + 1, crc.data(), crc.size());
  return stored;
}

void DecodeBLOBValue(std::vector<uint8_t>& stored, const TBLOBHeader& row, uint8_t compression,
                     double table_version, TRecordCipher* cipher, std::vector<uint8_t>& out,
                     TBLOBInflater* inflater) {
  out.clear();
  const auto stored_size = static_cast<size_t>(row.StoredSize);
  // A negative StoredSize cast to size_t is huge, so the sign is tested before stored_size is
  // used.
  if (row.StoredSize < 0 || stored.size() < stored_size || row.PlainSize < 0) {
    throw Exception(std::string(kRead) + "decompressing error, mode=" +
                    std::to_string(compression) + ".");
  }
  if (cipher != nullptr) {
    try {
      // Works in place, so the same buffer cannot be decoded a second time.
      cipher->Decode(stored.data(), stored_size);
    } catch (const std::exception&) {
      throw Exception(std::string(kRead) + "decoding error.");
    }
  }
  if (compression != 0) {
    if (table_version < 2.199 && compression == 1) {
      throw Exception(std::string(kRead) +
                      "table version too old. Try to open it by QuorTable version 2.20");
    }
    bool inflated;
    if (inflater != nullptr && compression == 1) {
      const auto plain_size = static_cast<size_t>(row.PlainSize);
      // Tested before out grows: 10 stored bytes allow at most 10 * 1032 + 256 = 10576 plain ones.
      inflated = TBLOBInflater::CanHold(stored_size, plain_size);
      if (inflated) {
        // The extra byte lets an overlong stream show itself; it is trimmed off after success.
        out.resize(plain_size + 1);
        inflated = inflater->Inflate(stored.data(), stored_size, out.data(), plain_size);
        out.resize(inflated ? plain_size : 0);
      }
    } else {
      inflated = tvDecompressBuffer(stored.data(), stored_size, out, row.PlainSize, compression);
    }
    if (!inflated) {
      throw Exception(std::string(kRead) + "decompressing error, mode=" +
                      std::to_string(compression) + ".");
    }
  } else {
    // Keeps the copy below inside stored, which holds at least stored_size bytes.
    if (static_cast<size_t>(row.PlainSize) > stored_size) {
      throw Exception(std::string(kRead) + "decompressing error, mode=0.");
    }
    out.assign(stored.begin(), stored.begin() + row.PlainSize);
  }
  const std::string crc = Text(CrcTextOf(out.data(), out.size()));
  // Clamped to the slot, since a damaged length byte can be as high as 255.
  const size_t stored_length = std::min<size_t>(row.CrcText[0], TBLOBHeader::kCrcTextSize - 1);
  // Compared over the computed text's length, as the value's own check.
  if (stored_length != crc.size() ||
      std::memcmp(row.CrcText.data() + 1, crc.data(), crc.size()) != 0) {
    throw Exception(std::string(kRead) + "crc error");
  }
}

// Wipe covers size() only, so both vectors are first widened to their capacity, which reallocates
// nothing, to reach room left by longer values.
TBLOBReadBuffers::~TBLOBReadBuffers() {
  stored.resize(stored.capacity());
  plain.resize(plain.capacity());
  Wipe();
}

std::vector<uint8_t>& TBLOBReadBuffers::Stored(size_t size) {
  // Growing within the room kept zero-fills only the part not used before.
  stored.resize(size);
  return stored;
}

// Sizes and room are kept for the next value; call it before a vector shrinks, or the tail is
// missed.
void TBLOBReadBuffers::Wipe() {
  SecureWipe(stored.data(), stored.size());
  SecureWipe(plain.data(), plain.size());
}

}  // namespace vl
