#pragma once
// The tables of the AES cipher (FIPS-197), computed at compile time from the field arithmetic the
// standard defines instead of being typed in, so that no mistyped entry can hide among 2,500
// numbers: a wrong formula fails every known-answer test at once.
//
// Words hold one column of the state, row 0 in the most significant byte, the order in which
// FIPS-197 loads key and data bytes (big-endian).

#include <array>
#include <cstdint>

namespace rijndael {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS-197 4.2).
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b = static_cast<std::uint8_t>(b >> 1)) {
    if ((b & 1) != 0) product ^= a;
    const bool carry = (a & 0x80) != 0;
    a = static_cast<std::uint8_t>(a << 1);
    if (carry) a ^= 0x1b;
  }
  return product;
}

constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

constexpr std::uint32_t RotateRight8(std::uint32_t w) {
  return (w >> 8) | (w << 24);
}

struct Tables {
  std::array<std::uint8_t, 256> sbox{};
  std::array<std::uint8_t, 256> inverseSbox{};
  // forward[r][x]: SubBytes then MixColumns of byte x standing in row r of a column; the four
  // lookups of one column XORed together give one round's output column (FIPS-197 5.2.1 and
  // the table form its 5.2 remark allows). inverse[r][x] likewise with InvSubBytes and
  // InvMixColumns, for the equivalent inverse cipher (FIPS-197 5.3.5).
  std::array<std::array<std::uint32_t, 256>, 4> forward{};
  std::array<std::array<std::uint32_t, 256>, 4> inverse{};
  // Rcon[i] = x^(i-1) in the most significant byte; ten cover every key length (FIPS-197 5.2).
  std::array<std::uint32_t, 10> roundConstants{};
};

// SubBytes (FIPS-197 5.1.1): the multiplicative inverse, through logarithms to the generator
// 0x03, followed by the affine transformation with the constant 0x63.
constexpr std::array<std::uint8_t, 256> MakeSbox() {
  std::array<std::uint8_t, 256> power{};
  std::array<std::uint8_t, 256> logarithm{};
  std::uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = x;
    logarithm[x] = static_cast<std::uint8_t>(i);
    x = Mul(x, 0x03);
  }
  std::array<std::uint8_t, 256> sbox{};
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t b = a == 0 ? 0 : power[(255 - logarithm[a]) % 255];
    std::uint8_t s = 0x63;
    for (int shift = 0; shift < 5; ++shift) {
      s ^= static_cast<std::uint8_t>((b << shift) | (b >> ((8 - shift) % 8)));
    }
    sbox[a] = s;
  }
  return sbox;
}

constexpr Tables MakeTables() {
  Tables t;
  t.sbox = MakeSbox();
  for (int a = 0; a < 256; ++a) t.inverseSbox[t.sbox[a]] = static_cast<std::uint8_t>(a);
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t s = t.sbox[a];
    const std::uint8_t si = t.inverseSbox[a];
    t.forward[0][a] = Word(Mul(s, 2), s, s, Mul(s, 3));
    t.inverse[0][a] = Word(Mul(si, 14), Mul(si, 9), Mul(si, 13), Mul(si, 11));
    for (int row = 1; row < 4; ++row) {
      t.forward[row][a] = RotateRight8(t.forward[row - 1][a]);
      t.inverse[row][a] = RotateRight8(t.inverse[row - 1][a]);
    }
  }
  std::uint8_t rcon = 1;
  for (auto& constant : t.roundConstants) {
    constant = Word(rcon, 0, 0, 0);
    rcon = Mul(rcon, 2);
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

}  // namespace rijndael
