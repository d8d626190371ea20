// The stored form of one BLOB value: the plain bytes, compressed with the
// table's compression type, enciphered for encrypted tables, and padded to
// whole blocks of the .bdf file; the value's directory row keeps the stored
// and plain sizes and the CRC text of the plain bytes (length byte and up
// to 12 characters in the row's 16-byte slot).
//
// A graphic field's value may come with an 8-byte header before a bitmap
// (bytes 1, 0, 0, 1, four more, then "BM"); that header is not stored.
//
// Thread use: pure functions; the cipher belongs to the caller's table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/blob_headers_array.h"
#include "engine/blob_deflater.h"
#include "engine/blob_inflater.h"
#include "engine/record_cipher.h"

namespace vl {

// True when bytes start with the graphic header described above.
bool IsStreamGraphic(std::span<const uint8_t> bytes);

// The stored bytes of a value, padded with zeros to a whole number of
// blocks; row gets StoredSize, PlainSize and the CRC text. cipher is null
// for a plain table; deflater, when given, does compression type 1.
std::vector<uint8_t> EncodeBLOBValue(std::span<const uint8_t> plain, bool graphic_field,
                                     uint8_t compression, TRecordCipher* cipher,
                                     int32_t block_size, TBLOBHeader& row,
                                     TBLOBDeflater* deflater = nullptr);

// The plain bytes from stored (at least row.StoredSize bytes; deciphered in
// place) into out (its room is reused). Raises the read messages of "Error
// in TQuorDataManager.tvReadBLOBValue - ..." on a decompression failure
// (out then empty); a CRC mismatch raises "... - crc error" after out
// already holds the bytes. inflater, when given, does compression type 1.
void DecodeBLOBValue(std::vector<uint8_t>& stored, const TBLOBHeader& row, uint8_t compression,
                     double table_version, TRecordCipher* cipher, std::vector<uint8_t>& out,
                     TBLOBInflater* inflater = nullptr);

// What reading BLOB values one after another keeps from value to value: the
// room for the stored and the plain bytes and the inflate state, so that a
// scan of many values allocates nothing for each. The bytes of a value are
// wiped by Wipe after its read and when the object goes.
struct TBLOBReadBuffers {
  std::vector<uint8_t> stored;
  std::vector<uint8_t> plain;
  TBLOBInflater inflater;

  TBLOBReadBuffers() = default;
  ~TBLOBReadBuffers();
  TBLOBReadBuffers(const TBLOBReadBuffers&) = delete;
  TBLOBReadBuffers& operator=(const TBLOBReadBuffers&) = delete;
  // Room for size stored bytes (what it held before is not cleared).
  std::vector<uint8_t>& Stored(size_t size);
  void Wipe();
};

}  // namespace vl
