#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Ed25519 detached signatures (keys as PEM text: PKCS#8 private, SubjectPublicKeyInfo public).
// Content sets are signed with the private key by the publishing tool; the client holds only
// the public key and checks each signed file before trusting it.
class Signature {
 public:
  static constexpr std::size_t kSignatureSize = 64;

  struct KeyPair {
    std::string privatePem;
    std::string publicPem;
  };
  static KeyPair GenerateKeyPair();

  // Throws FormatError when `privateKeyPem` is not an Ed25519 private key.
  static std::vector<std::uint8_t> Sign(std::string_view privateKeyPem, std::span<const std::uint8_t> message);

  // True only for a valid signature of `message` by the key. Throws FormatError when
  // `publicKeyPem` is not an Ed25519 public key (a configuration fault, not a forgery).
  static bool Verify(std::string_view publicKeyPem, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature);

  static std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }
};

}  // namespace engine
