// TRecordCipher: the table password's cipher and the CRC texts that prove
// it, for the records and BLOB values of one encrypted table.
//
// A record's data part (the first DataSize bytes) is enciphered in place;
// the record id, null bits and CRC slot stay plain. Before enciphering, the
// CRC slot receives the CRC text of the plain data part:
//   CRC slot (13 bytes): length byte, then at most 12 characters of
//   CrcText (crypto/crc32.h) of the plain bytes.
// Every buffer is coded as by a freshly keyed cipher (the chain is reset
// before each), so the stored bytes of a record depend on it alone; the key
// schedule itself is computed once per table.
//
// Ownership: owns its cipher, whose destructor wipes the key schedule.
// Thread use: under the data manager's lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "crypto/rijndael.h"
#include "engine/record_layout.h"

namespace vl {

// The CRC text of size bytes into a 13-byte slot (length byte + up to 12
// characters, rest zero).
void CountBufferCrc(const uint8_t* buffer, size_t size, uint8_t* dest);
// True when the slot's text is not empty and each of its characters equals
// the computed text's character at the same place.
bool CheckBufferCrc(const uint8_t* buffer, size_t size, const uint8_t* stored);

class TRecordCipher {
 public:
  // Keys the cipher with the password (not empty).
  explicit TRecordCipher(std::string_view password);
  TRecordCipher(const TRecordCipher&) = delete;
  TRecordCipher& operator=(const TRecordCipher&) = delete;

  // Enciphers or deciphers size bytes in place from the initial chain.
  void Encode(uint8_t* buffer, size_t size);
  void Decode(uint8_t* buffer, size_t size);

  // One record image in place: Encrypt writes the CRC text of the plain
  // data part into the slot at crc_offset and enciphers the data part;
  // decrypting deciphers it and checks the text ("Error in TQuorDataManager.
  // ChangeBufferEncryption - crc error, decoding" on a mismatch). A null
  // buffer raises "... - buffer 0 pointer.".
  void ChangeBufferEncryption(uint8_t* record, int32_t data_size, int32_t crc_offset,
                              bool encrypt);

 private:
  TCipher_Rijndael cipher_;
};

}  // namespace vl
