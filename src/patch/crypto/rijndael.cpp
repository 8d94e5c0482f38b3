/*
 * Implements the CBC cipher declared alongside. MakeKey checks the key length, expands the forward
 * round keys and derives the reversed decryption schedule from them. EncryptBlock and DecryptBlock
 * then run single blocks through table lookups, and Encrypt and Decrypt chain whole buffers
 * through them, updating chain_ across calls. CheckInitialised requires a successful MakeKey
 * before any cipher call.
 */
#include "patch/crypto/rijndael.h"

#include <algorithm>
#include <stdexcept>

#include "common/product_constants.h"
#include "patch/crypto/rijndael_tables.h"

namespace {

using rijndael::kTables;
using rijndael::Word;

// Row 0 is the most significant byte, so row 3 of 0x0A0B0C0D is 0x0D.
std::uint8_t ByteOf(std::uint32_t w, int row) {
  return static_cast<std::uint8_t>(w >> (24 - 8 * row));
}

// Column `column` of a block or key, four bytes in big-endian order.
std::uint32_t LoadWord(const std::uint8_t* bytes, std::size_t column) {
  const std::uint8_t* p = bytes + 4 * column;
  return Word(p[0], p[1], p[2], p[3]);
}

void StoreWord(std::uint32_t w, std::uint8_t* bytes, std::size_t column) {
  for (int row = 0; row < 4; ++row) bytes[4 * column + row] = ByteOf(w, row);
}

std::uint32_t SubWord(std::uint32_t w) {
  const auto& s = kTables.sbox;
  return Word(s[ByteOf(w, 0)], s[ByteOf(w, 1)], s[ByteOf(w, 2)], s[ByteOf(w, 3)]);
}

std::uint32_t RotWord(std::uint32_t w) {
  return (w << 8) | (w >> 24);
}

std::uint32_t InvMixColumn(std::uint32_t w) {
  using rijndael::Mul;
  const std::uint8_t a0 = ByteOf(w, 0), a1 = ByteOf(w, 1), a2 = ByteOf(w, 2), a3 = ByteOf(w, 3);
  return Word(Mul(a0, 14) ^ Mul(a1, 11) ^ Mul(a2, 13) ^ Mul(a3, 9),
              Mul(a0, 9) ^ Mul(a1, 14) ^ Mul(a2, 11) ^ Mul(a3, 13),
              Mul(a0, 13) ^ Mul(a1, 9) ^ Mul(a2, 14) ^ Mul(a3, 11),
              Mul(a0, 11) ^ Mul(a1, 13) ^ Mul(a2, 9) ^ Mul(a3, 14));
}

// KeyExpansion (FIPS-197 5.2): Nk key words, then 4 × (rounds + 1) words in all.
template <typename Schedule>
void ExpandKey(const std::uint8_t* key, std::size_t keyWords, std::size_t rounds, Schedule& w) {
  // A 16-byte key gives 4 key words, 10 rounds and 44 words; a 32-byte key gives 8, 14 and 60,
  // which fills KeySchedule exactly.
  const std::size_t total = 4 * (rounds + 1);
  for (std::size_t i = 0; i < keyWords; ++i) w[i] = LoadWord(key, i);
  for (std::size_t i = keyWords; i < total; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % keyWords == 0) {
      // The round-constant index stays below ten: at most 43 / 4 - 1 = 9 for a 16-byte key, 51 / 6
      // - 1 = 7 and 59 / 8 - 1 = 6 for the longer ones.
      temp = SubWord(RotWord(temp)) ^ kTables.roundConstants[i / keyWords - 1];
    } else if (keyWords > 6 && i % keyWords == 4) {
      // Only a 32-byte key (8 words) takes this extra substitution, at word 4 of each group of
      // eight.
      temp = SubWord(temp);
    }
    w[i] = w[i - keyWords] ^ temp;
  }
}

// The equivalent inverse cipher's schedule (FIPS-197 5.3.5): the round keys in reverse order,
// the inner ones passed through InvMixColumns.
template <typename Schedule>
void InvertKeySchedule(const Schedule& forward, std::size_t rounds, Schedule& inverse) {
  for (std::size_t round = 0; round <= rounds; ++round) {
    for (std::size_t column = 0; column < 4; ++column) {
      // Inverse round r takes forward round rounds - r: with 10 rounds, inverse round 0 is forward
      // round 10 and inverse round 10 is forward round 0, and those two outer keys are used
      // unchanged.
      const std::uint32_t w = forward[4 * (rounds - round) + column];
      const bool inner = round != 0 && round != rounds;
      inverse[4 * round + column] = inner ? InvMixColumn(w) : w;
    }
  }
}

[[noreturn]] void Fail(const char* text) {
  throw std::invalid_argument(text);
}

}  // namespace

void CRijndael::MakeKey(int keyLength) {
  static_assert(product::kRijndaelChain.size() == kBlockSize);
  Block chain{};
  std::copy(product::kRijndaelChain.begin(), product::kRijndaelChain.end(), chain.begin());
  const auto& key = product::kRijndaelKey;
  // Only keyLength bytes of the built-in key are used; the other overload refuses a length beyond
  // its size.
  MakeKey({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}, chain, keyLength);
}

void CRijndael::MakeKey(std::span<const std::uint8_t> key, const Block& initialChain,
                        int keyLength) {
  if (key.empty()) Fail("Empty key");
  // Every check runs before any member is written, so a refused key leaves the earlier key and
  // chain value in force.
  if ((keyLength != 16 && keyLength != 24 && keyLength != 32) ||
      key.size() < static_cast<size_t>(keyLength)) {
    Fail("Incorrect key length");
  }
  keyLength_ = keyLength;
  // 16, 24 and 32 bytes give 10, 12 and 14 rounds.
  rounds_ = keyLength / 4 + 6;
  initialChain_ = initialChain;
  chain_ = initialChain;
  // Cleared so that words past a shorter key's schedule keep no round keys of a longer earlier
  // key.
  encryptionKeys_.fill(0);
  decryptionKeys_.fill(0);
  const auto keyWords = static_cast<std::size_t>(keyLength / 4);
  const auto rounds = static_cast<std::size_t>(rounds_);
  ExpandKey(key.data(), keyWords, rounds, encryptionKeys_);
  InvertKeySchedule(encryptionKeys_, rounds, decryptionKeys_);
  initialised_ = true;
}

void CRijndael::ResetChain() {
  chain_ = initialChain_;
}

// Cipher (FIPS-197 5.1) with SubBytes, ShiftRows and MixColumns merged into table lookups: the
// byte of row r in output column c comes from input column (c + r) mod 4.
void CRijndael::EncryptBlock(std::span<const std::uint8_t, kBlockSize> in,
                             std::span<std::uint8_t, kBlockSize> out) const {
  CheckInitialised();
  const auto& te = kTables.forward;
  const std::uint32_t* rk = encryptionKeys_.data();
  std::array<std::uint32_t, 4> s{};
  for (std::size_t c = 0; c < 4; ++c) s[c] = LoadWord(in.data(), c) ^ rk[c];
  // rounds_ - 1 table rounds, each one step of four words along the schedule; the final round
  // follows separately.
  for (int round = 1; round < rounds_; ++round) {
    rk += 4;
    std::array<std::uint32_t, 4> t{};
    for (std::size_t c = 0; c < 4; ++c) {
      t[c] = te[0][ByteOf(s[c], 0)] ^ te[1][ByteOf(s[(c + 1) % 4], 1)] ^
             te[2][ByteOf(s[(c + 2) % 4], 2)] ^ te[3][ByteOf(s[(c + 3) % 4], 3)] ^ rk[c];
    }
    s = t;
  }
  // The final round substitutes through the S-box alone, because the tables also apply MixColumns,
  // which this round leaves out.
  rk += 4;
  const auto& sbox = kTables.sbox;
  for (std::size_t c = 0; c < 4; ++c) {
    const std::uint32_t w = Word(sbox[ByteOf(s[c], 0)], sbox[ByteOf(s[(c + 1) % 4], 1)],
                                 sbox[ByteOf(s[(c + 2) % 4], 2)], sbox[ByteOf(s[(c + 3) % 4], 3)]);
    StoreWord(w ^ rk[c], out.data(), c);
  }
}

// Equivalent inverse cipher (FIPS-197 5.3.5): InvShiftRows takes row r of output column c from
// input column (c - r) mod 4.
void CRijndael::DecryptBlock(std::span<const std::uint8_t, kBlockSize> in,
                             std::span<std::uint8_t, kBlockSize> out) const {
  CheckInitialised();
  const auto& td = kTables.inverse;
  const std::uint32_t* rk = decryptionKeys_.data();
  std::array<std::uint32_t, 4> s{};
  for (std::size_t c = 0; c < 4; ++c) s[c] = LoadWord(in.data(), c) ^ rk[c];
  for (int round = 1; round < rounds_; ++round) {
    rk += 4;
    std::array<std::uint32_t, 4> t{};
    for (std::size_t c = 0; c < 4; ++c) {
      // (c + 3) % 4 is c - 1 modulo 4, kept non-negative for an unsigned c.
      t[c] = td[0][ByteOf(s[c], 0)] ^ td[1][ByteOf(s[(c + 3) % 4], 1)] ^
             td[2][ByteOf(s[(c + 2) % 4], 2)] ^ td[3][ByteOf(s[(c + 1) % 4], 3)] ^ rk[c];
    }
    s = t;
  }
  rk += 4;
  const auto& inv = kTables.inverseSbox;
  for (std::size_t c = 0; c < 4; ++c) {
    const std::uint32_t w = Word(inv[ByteOf(s[c], 0)], inv[ByteOf(s[(c + 3) % 4], 1)],
                                 inv[ByteOf(s[(c + 2) % 4], 2)], inv[ByteOf(s[(c + 1) % 4], 3)]);
    StoreWord(w ^ rk[c], out.data(), c);
  }
}

void CRijndael::Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckData(in, out);
  for (size_t offset = 0; offset < in.size(); offset += kBlockSize) {
    // The plaintext block is XORed into the chain value; in is read here before out is written, so
    // encrypting in place still reads each block first.
    for (int i = 0; i < kBlockSize; ++i) chain_[i] ^= in[offset + i];
    const std::span<std::uint8_t, kBlockSize> cipherBlock(out.data() + offset, kBlockSize);
    EncryptBlock(chain_, cipherBlock);
    // The cipher block becomes the chain value for the next block and for the next Encrypt call.
    std::copy(cipherBlock.begin(), cipherBlock.end(), chain_.begin());
  }
}

void CRijndael::Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckData(in, out);
  for (size_t offset = 0; offset < in.size(); offset += kBlockSize) {
    // Kept aside first: when deciphering in place, writing the output overwrites the input.
    Block cipherBlock{};
    std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize, cipherBlock.begin());
    Block plain{};
    DecryptBlock(cipherBlock, plain);
    for (int i = 0; i < kBlockSize; ++i) out[offset + i] = plain[i] ^ chain_[i];
    // The chain takes the kept ciphertext, not out, which may already hold the plaintext.
    chain_ = cipherBlock;
  }
}

void CRijndael::CheckInitialised() const {
  if (!initialised_) throw std::logic_error("Object not Initialized");
}

void CRijndael::CheckData(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
  CheckInitialised();
  // An empty buffer is refused as well, though 0 is a multiple of 16.
  if (in.empty() || in.size() % kBlockSize != 0) Fail("Data not multiple of Block Size");
  if (out.size() < in.size()) Fail("Output buffer too small");
}
