#pragma once
// CRijndael: the block cipher of the PC-cafe session-key exchange. Rijndael as FIPS-197
// standardises it (AES): 16-byte blocks, 16-, 24- or 32-byte keys (10, 12 or 14 rounds), chained
// in CBC mode (NIST SP 800-38A 6.2) from a chain value that ResetChain restores. Any standard
// AES-CBC implementation with the same key and chain value reads what this one writes.
//
// Errors are thrown as standard exceptions (std::invalid_argument, or std::logic_error for use
// before MakeKey) whose what() is one of:
//   "Incorrect key length"            MakeKey with a length other than 16, 24 or 32, or with
//                                     fewer key bytes than the length asks for
//   "Empty key"                       MakeKey without key bytes
//   "Object not Initialized"          any cipher operation before a successful MakeKey
//   "Data not multiple of Block Size" Encrypt/Decrypt of 0 bytes or of a length not a multiple
//                                     of 16
//   "Output buffer too small"         Encrypt/Decrypt into fewer bytes than they read
// A call that throws has changed nothing: neither the object (key, chain value) nor the output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CRijndael {
 public:
  static constexpr int kBlockSize = 16;
  using Block = std::array<std::uint8_t, kBlockSize>;

  CRijndael() = default;
  virtual ~CRijndael() = default;

  // Sets the object up with the key and initial chain value built into the program
  // (product::kRijndaelKey, product::kRijndaelChain); `keyLength` key bytes are used, 32 for the
  // whole built-in key. Both chain values start at the initial one.
  void MakeKey(int keyLength);
  // The same with a caller's key, of which the first `keyLength` bytes are used.
  void MakeKey(std::span<const std::uint8_t> key, const Block& initialChain, int keyLength);

  // Starts the next Encrypt/Decrypt from the initial chain value again.
  void ResetChain();

  // One block through the cipher alone, without chaining. `in` and `out` may be the same block.
  void EncryptBlock(std::span<const std::uint8_t, kBlockSize> in,
                    std::span<std::uint8_t, kBlockSize> out) const;
  void DecryptBlock(std::span<const std::uint8_t, kBlockSize> in,
                    std::span<std::uint8_t, kBlockSize> out) const;

  // CBC over all of `in` into the start of `out`, continuing from the current chain value and
  // leaving the last cipher block as the chain value, so consecutive calls form one chain.
  // `in` and `out` may be the same buffer; other overlaps are not supported.
  void Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  void Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

  bool IsInitialised() const { return initialised_; }
  int KeyLength() const { return keyLength_; }
  int BlockSize() const { return kBlockSize; }
  int Rounds() const { return rounds_; }

 private:
  static constexpr std::size_t kMaxRounds = 14;
  // One round key per round and one more, four words each: 15 × 4 for a 32-byte key.
  using KeySchedule = std::array<std::uint32_t, 4 * (kMaxRounds + 1)>;

  void CheckInitialised() const;
  void CheckData(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;

  bool initialised_ = false;
  int keyLength_ = 0;
  int rounds_ = 0;
  KeySchedule encryptionKeys_{};
  KeySchedule decryptionKeys_{};
  Block initialChain_{};
  Block chain_{};
};
