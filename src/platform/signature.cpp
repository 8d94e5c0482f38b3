/*
 * Wraps OpenSSL's Ed25519 support: making key pairs, reading PEM keys, signing, verifying, and
 * base64 text. OpenSSL objects are held in unique_ptr aliases with their free functions, so every
 * early return releases them. Private keys travel as PEM text and are parsed again by each call
 * through ReadPrivateKey. Public keys used for checking are 32 raw bytes, which
 * ReadEd25519PublicKeys takes out of PEM. The parsing and verifying steps clear OpenSSL's error
 * queue, so failed attempts leave no entries behind.
 */
#include "platform/signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace platform {
namespace {

// Sizes fixed by Ed25519: a raw public key has 32 bytes and a signature has 64.
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using SigningContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Bio ReadingBio(std::string_view text) {
  // A read-only memory BIO over `text`; it refers to the caller's bytes, so `text` must outlive
  // it.
  return {BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free};
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // BIO_get_mem_data points into the BIO's own buffer; copying into a string keeps the text after
  // the BIO is freed.
  const long length = BIO_get_mem_data(bio, &data);
  return {data, static_cast<size_t>(length)};
}

Key ReadPrivateKey(std::string_view pem) {
  // Texts over 64 KiB are refused before any parsing.
  if (pem.size() > 64 * 1024) return {nullptr, &EVP_PKEY_free};
  Bio bio = ReadingBio(pem);
  Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr,
          &EVP_PKEY_free);
  ERR_clear_error();
  // A valid key of another type, such as RSA or EC, is dropped here, so callers only ever sign
  // with Ed25519.
  if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) key.reset();
  return key;
}

std::optional<std::string> PublicPem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  // PEM_write_bio_PUBKEY writes the "PUBLIC KEY" form that ReadEd25519PublicKeys reads back.
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return std::nullopt;
  return BioText(bio.get());
}

}  // namespace

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
  if (!key) return std::nullopt;
  Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::nullopt;
  }
  auto publicPem = PublicPem(key.get());
  if (!publicPem) return std::nullopt;
  return Ed25519KeyPair{BioText(bio.get()), std::move(*publicPem)};
}

std::optional<std::vector<std::string>> ReadEd25519PublicKeys(std::string_view pem) {
  if (pem.size() > 64 * 1024) return std::nullopt;
  Bio bio = ReadingBio(pem);
  if (!bio) return std::nullopt;
  std::vector<std::string> keys;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // Each call takes the next PEM block; the loop ends at the first call that fails, which at the
    // end of the text is the normal way out.
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) break;
    const std::string blockName = name;
    // PEM_read_bio allocates name, header and data; each is freed once it has been used, and data
    // only after d2i_PUBKEY has parsed it.
    OPENSSL_free(name);
    OPENSSL_free(header);
    const unsigned char* cursor = data;
    // A block of any other type, such as a private key or a certificate, gives no key and fails
    // the whole text.
    Key key(blockName == "PUBLIC KEY" ? d2i_PUBKEY(nullptr, &cursor, length) : nullptr,
            &EVP_PKEY_free);
    OPENSSL_free(data);
    std::string raw(kPublicKeyBytes, '\0');
    size_t rawLength = raw.size();
    // The raw key is copied out so callers keep plain bytes; rawLength must come back as exactly
    // 32.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &rawLength) != 1 ||
        rawLength != kPublicKeyBytes) {
      ERR_clear_error();
      return std::nullopt;
    }
    keys.push_back(std::move(raw));
  }
  ERR_clear_error();  // the end of the text reads as an error
  // Text without any PEM block gives nothing rather than an empty list.
  if (keys.empty()) return std::nullopt;
  return keys;
}

std::optional<std::string> PublicPemOf(std::string_view privatePem) {
  Key key = ReadPrivateKey(privatePem);
  if (!key) return std::nullopt;
  return PublicPem(key.get());
}

std::optional<std::string> SignEd25519(std::string_view privatePem, std::string_view message) {
  Key key = ReadPrivateKey(privatePem);
  SigningContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::nullopt;
  }
  std::string signature(kSignatureBytes, '\0');
  size_t length = signature.size();
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != kSignatureBytes) {
    return std::nullopt;
  }
  return signature;
}

bool VerifyEd25519(std::string_view rawPublicKey, std::string_view message,
                   std::string_view signature) {
  // Keys and signatures of the wrong size are turned down before OpenSSL sees them.
  if (rawPublicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes) return false;
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                      reinterpret_cast<const unsigned char*>(rawPublicKey.data()),
                                      rawPublicKey.size()),
          &EVP_PKEY_free);
  SigningContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  const bool valid =
      key && context &&
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) == 1;
  ERR_clear_error();
  return valid;
}

std::string Base64Encode(std::string_view bytes) {
  // Leaves room for 4 characters per started group of 3 bytes, plus the NUL that EVP_EncodeBlock
  // writes. For example, 5 bytes give a 9-byte buffer, which is cut back to the 8 characters
  // returned.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Empty text, a length that is not a multiple of 4, and text over 1 MiB are refused. The loop
  // then admits only alphabet characters and padding, so the text that reaches EVP_DecodeBlock
  // holds no blanks.
  if (text.empty() || text.size() % 4 != 0 || text.size() > 1024 * 1024) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    // Padding only at the end, at most two.
    const bool padding =
        c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
    // "QQ=A" fails at "=" because the character after it is not "=", and "Q=QQ" fails because its
    // "=" is not among the last two characters.
    if (!alphabet && !padding) return std::nullopt;
  }
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as decoded zero bytes.
  size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  // Example: "QQ==" decodes to 3 bytes, two of them from padding, leaving 1.
  bytes.resize(static_cast<size_t>(length) - padding);
  return bytes;
}

}  // namespace platform
