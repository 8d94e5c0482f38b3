/*
 * Builds and reads the PC-cafe service's message envelope. EncryptEnvelope fills the text to whole
 * 16-byte blocks, enciphers it with a freshly keyed CRijndael and writes it in base 64;
 * EscapeFormValue then makes the result fit a form field. The reverse path runs UnescapeFormValue,
 * then DecryptEnvelope, which decodes the base 64 with FromBase64, deciphers it and removes the
 * filler.
 */
#include "launch/cafe_envelope.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "patch/crypto/rijndael.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kFiller = 0x03;
// Cap on UnescapeFormValue's output; input past it is dropped.
constexpr size_t kMaxUnescaped = 8192;
// Key length passed to CRijndael::MakeKey.
constexpr int kKeyLength = 32;

// Each group of up to three bytes gives four characters. The test k <= n writes n + 1 alphabet
// characters and "=" for the rest, so one trailing byte gives two characters and "==", and two
// give three and "=".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) {
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::optional<std::uint32_t> Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return std::nullopt;
}

// Collects six bits per alphabet character and emits a byte whenever eight are gathered. Leftover
// bits at the end are dropped, so "QQ==" gives the single byte 0x41. Bits shifted past the top of
// the 32-bit accumulator are never read.
std::vector<std::uint8_t> FromBase64(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto value = Sextet(c);
    if (!value) continue;
    bits = (bits << 6) | *value;
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

bool StaysUnescaped(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!%'()*-./:_~").find(static_cast<char>(c)) != std::string_view::npos;
}

CRijndael EnvelopeCipher() {
  CRijndael cipher;
  cipher.MakeKey(kKeyLength);
  return cipher;
}

}  // namespace

std::string EncryptEnvelope(std::string_view text) {
  // Rounds up to whole blocks: 20 bytes give 32, with bytes 20 to 31 set to 0x03.
  const size_t enciphered = (text.size() + 15) / 16 * 16;
  if (enciphered == 0) return {};
  std::vector<std::uint8_t> buffer(enciphered, kFiller);
  std::copy(text.begin(), text.end(), buffer.begin());
  // Enciphers in place; input and output are the same buffer.
  EnvelopeCipher().Encrypt(buffer, buffer);
  return Base64(buffer);
}

std::string DecryptEnvelope(std::string_view base64) {
  std::vector<std::uint8_t> bytes = FromBase64(base64);
  if (bytes.empty() || bytes.size() % 16 != 0) return {};
  EnvelopeCipher().Decrypt(bytes, bytes);
  // The first 0x03 ends the text, so a text that itself held 0x03 comes back cut there.
  const auto end = std::find(bytes.begin(), bytes.end(), kFiller);
  return {bytes.begin(), end};
}

// Base 64 output keeps its letters, digits and "/", while "+" and "=" are escaped.
std::string EscapeFormValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (StaysUnescaped(byte)) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string UnescapeFormValue(std::string_view text) {
  std::string out;
  // Each decoded escape consumes three input characters but adds one output byte, so the cap
  // counts output, not input.
  for (size_t i = 0; i < text.size() && out.size() < kMaxUnescaped; ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digit positions are checked against the text length first, so a "%" in the last two
    // places ends the output without reading past the text.
    const auto high = i + 1 < text.size() ? HexDigit(text[i + 1]) : std::nullopt;
    const auto low = i + 2 < text.size() ? HexDigit(text[i + 2]) : std::nullopt;
    if (!high || !low) break;
    out += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return out;
}
