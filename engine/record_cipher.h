// TRecordCipher: the table password's cipher, for the records and BLOB
// values of one encrypted table; and ChangeBufferEncryption, the stored
// form of the records of every table, with the CRC text that checks them.
//
// Every record written carries in its CRC slot the CRC text of its plain
// data part (the first DataSize bytes):
//   CRC slot (13 bytes): length byte, then at most 12 characters of
//   CrcText (crypto/crc32.h) of the plain bytes, the rest zero.
// In an encrypted table the data part is then enciphered in place; the
// record id, null bits and CRC slot stay plain. The text proves the
// password and the data of an encrypted table, and the data of a plain one,
// whose pages a damaged store page may garble past its own checksum. Plain
// records written before plain tables carried the text have an empty slot
// (13 zero bytes), which is no check: they read as before.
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

 private:
  TCipher_Rijndael cipher_;
};

// One record image of the layout in place, cipher nullptr for a plain
// table. Encrypt (a record on its way to the file) writes the CRC text of
// the plain data part into the slot, then enciphers the data part with a
// cipher. Decrypting (a record read from the file) deciphers it with a
// cipher, then checks the text: "Error in TQuorDataManager.
// ChangeBufferEncryption - crc error, decoding" on a mismatch, and for an
// enciphered record on an empty slot too. A null buffer raises "... -
// buffer 0 pointer.".
void ChangeBufferEncryption(TRecordCipher* cipher, uint8_t* record, const TRecordLayout& layout,
                            bool encrypt);

}  // namespace vl
