#pragma once
// Ed25519 signatures over OpenSSL: the keys of signed releases. Public keys travel as PEM
// ("-----BEGIN PUBLIC KEY-----"), private keys as PKCS #8 PEM, signatures as 64 raw bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Ed25519KeyPair {
  std::string privatePem;
  std::string publicPem;
};

// A fresh key pair; nothing when OpenSSL cannot make one.
std::optional<Ed25519KeyPair> GenerateEd25519KeyPair();

// The raw 32-byte public keys of every PEM block in `pem`, in order. Nothing when the text holds
// no key, or a block that is not an Ed25519 public key (a file of keys is trusted whole or not at
// all).
std::optional<std::vector<std::string>> ReadEd25519PublicKeys(std::string_view pem);

// The public key of a private key, as PEM; nothing when `privatePem` is no Ed25519 private key.
std::optional<std::string> PublicPemOf(std::string_view privatePem);

// The 64-byte signature of `message`; nothing when `privatePem` is no Ed25519 private key.
std::optional<std::string> SignEd25519(std::string_view privatePem, std::string_view message);

// True when `signature` is `rawPublicKey`'s signature of `message`.
bool VerifyEd25519(std::string_view rawPublicKey, std::string_view message,
                   std::string_view signature);

// Standard base64 with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// The bytes of `text` (standard alphabet, padded, no blanks inside); nothing when it is not that.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace platform
