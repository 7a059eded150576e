/*
 * Creates Ed25519 key pairs, signs messages and checks signatures through OpenSSL. Keys travel as
 * PEM text and are parsed again on each call, so no key state is kept between calls. OpenSSL
 * handles sit in unique_ptrs with matching deleters, which frees them on the throwing paths too.
 * Unusable keys throw FormatError, while a signature that does not match makes Verify return
 * false.
 */
#include "engine/Signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "engine/Errors.h"

namespace engine {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

Bio MemoryBio(std::string_view text) {
  // The BIO reads `text` in place without copying it, so the caller's buffer must outlive the
  // returned handle.
  Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) throw FormatError("signature: out of memory");
  return bio;
}

Pkey ReadKey(std::string_view pem, bool isPrivate) {
  auto bio = MemoryBio(pem);
  Pkey key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                     : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  const char* what = isPrivate ? "private" : "public";
  if (!key) throw FormatError(std::string("signature: not a PEM ") + what + " key");
  // The PEM readers accept other key types such as RSA, so the type is checked before the key is
  // used.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    throw FormatError(std::string("signature: the ") + what + " key is not an Ed25519 key");
  return key;
}

std::string WritePem(EVP_PKEY* key, bool isPrivate) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio) throw FormatError("signature: out of memory");
  // With a null cipher the private key is written unencrypted, so ReadKey can load it without a
  // passphrase.
  int ok = isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                     : PEM_write_bio_PUBKEY(bio.get(), key);
  if (ok != 1) throw FormatError("signature: cannot write the key");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // `data` points into the BIO's own buffer, so it is copied before `bio` is freed on return.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

Signature::KeyPair Signature::GenerateKeyPair() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) throw FormatError("signature: key generation failed");
  return {WritePem(key.get(), true), WritePem(key.get(), false)};
}

std::vector<std::uint8_t> Signature::Sign(std::string_view privateKeyPem, std::span<const std::uint8_t> message) {
  auto key = ReadKey(privateKeyPem, true);
  MdCtx ctx(EVP_MD_CTX_new());
  std::vector<std::uint8_t> signature(kSignatureSize);
  // Goes in as the buffer's capacity, 64, and comes back as the number of bytes written.
  std::size_t length = signature.size();
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL also requires the
  // whole message in one call, so it cannot be fed in pieces.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1)
    throw FormatError("signature: signing failed");
  signature.resize(length);
  return signature;
}

bool Signature::Verify(std::string_view publicKeyPem, std::span<const std::uint8_t> message,
                       std::span<const std::uint8_t> signature) {
  // Parsed before the size check, so a bad key throws even when the signature has the wrong
  // length.
  auto key = ReadKey(publicKeyPem, false);
  if (signature.size() != kSignatureSize) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Compared with 1 because OpenSSL may return a negative value on error, which would convert to
  // true.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace engine
