// CBC encryption with CRijndael and the built-in 32-byte key, against OpenSSL's AES-256-CBC over
// the same bytes in the same run. OpenSSL uses the processor's AES instructions where present, so
// the ratio shows what the table-driven portable cipher costs; the session-key exchange enciphers
// a few hundred bytes per run.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/product_constants.h"
#include "patch/crypto/rijndael.h"

namespace {

std::vector<std::uint8_t> Payload(benchmark::State& state) {
  return std::vector<std::uint8_t>(static_cast<size_t>(state.range(0)), 0x5A);
}

void BM_CRijndaelCbcEncrypt(benchmark::State& state) {
  const auto in = Payload(state);
  std::vector<std::uint8_t> out(in.size());
  CRijndael cipher;
  cipher.MakeKey(32);
  for (auto _ : state) {
    cipher.ResetChain();
    cipher.Encrypt(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OpenSslCbcEncryptReference(benchmark::State& state) {
  const auto in = Payload(state);
  std::vector<std::uint8_t> out(in.size() + 16);
  const auto* key = reinterpret_cast<const unsigned char*>(product::kRijndaelKey.data());
  const auto* iv = reinterpret_cast<const unsigned char*>(product::kRijndaelChain.data());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  for (auto _ : state) {
    int n = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CRijndaelCbcEncrypt)->Arg(256)->Arg(64 << 10);
BENCHMARK(BM_OpenSslCbcEncryptReference)->Arg(256)->Arg(64 << 10);

}  // namespace
