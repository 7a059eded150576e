/*
 * Signs short texts with freshly generated key pairs and checks when verification says no and when
 * it throws. A signature that does not match gives false, whatever its length, while a key that
 * cannot be used raises FormatError.
 */
#include "engine/Signature.h"

#include <gtest/gtest.h>

#include "engine/Errors.h"

using engine::Signature;

namespace {
std::vector<std::uint8_t> Sign(const std::string& priv, const std::string& text) {
  return Signature::Sign(priv, Signature::Bytes(text));
}
}  // namespace

TEST(SignatureTest, VerifiesOnlyTheSignedTextWithTheMatchingKey) {
  auto keys = Signature::GenerateKeyPair();
  auto other = Signature::GenerateKeyPair();
  std::string text = "{\"contentVersion\":1}";
  auto sig = Sign(keys.privatePem, text);
  ASSERT_EQ(sig.size(), Signature::kSignatureSize);
  EXPECT_TRUE(Signature::Verify(keys.publicPem, Signature::Bytes(text), sig));

  EXPECT_FALSE(Signature::Verify(other.publicPem, Signature::Bytes(text), sig));
  EXPECT_FALSE(Signature::Verify(keys.publicPem, Signature::Bytes(text + " "), sig));
  auto flipped = sig;
  // One changed bit is enough to spoil the signature.
  flipped[10] ^= 1;
  EXPECT_FALSE(Signature::Verify(keys.publicPem, Signature::Bytes(text), flipped));
  // One byte short, then empty: a wrong length is an ordinary mismatch, not an exception.
  EXPECT_FALSE(Signature::Verify(keys.publicPem, Signature::Bytes(text), std::span(sig).first(63)));
  EXPECT_FALSE(Signature::Verify(keys.publicPem, Signature::Bytes(text), {}));
}

TEST(SignatureTest, RefusesKeysThatAreNotEd25519) {
  auto keys = Signature::GenerateKeyPair();
  std::string text = "x";
  // The signature is valid here, so the exception can only come from the key.
  EXPECT_THROW(Signature::Verify("not a key", Signature::Bytes(text), Sign(keys.privatePem, text)), engine::FormatError);
  // A private key where the public one belongs, and the reverse.
  EXPECT_THROW(Signature::Verify(keys.privatePem, Signature::Bytes(text), Sign(keys.privatePem, text)),
               engine::FormatError);
  EXPECT_THROW(Signature::Sign(keys.publicPem, Signature::Bytes(text)), engine::FormatError);
}
