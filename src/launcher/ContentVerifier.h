#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// A downloaded content file that must not be trusted; the message says why.
struct ContentRejectedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The trust rules for a downloaded content set: the signed MD5 list, its content version and
// the names it may hold, and the asset version that becomes part of the download addresses.
class ContentVerifier {
 public:
  // The content public key file (PEM). Empty: "content_public_key.pem" in the packaged content.
  static std::string publicKeyPath;
  static constexpr const char* kDefaultKeyFile = "content_public_key.pem";

  // The configured public key, or nullopt when none is configured (then nothing downloaded may
  // be loaded). A key file that exists but cannot be read raises engine::FileError.
  static std::optional<std::string> PublicKey();

  // Checks the detached signature of `listText`, then its content: an object with an integer
  // "contentVersion" not below `lastTrustedVersion` and a "fileInfo" array whose entries have a
  // safe "fileName", a 32-character lower-case hex "md5" and a "size" of at least 1.
  // Returns the content version; throws ContentRejectedError with the reason.
  static std::int64_t CheckList(const std::string& publicKeyPem, std::span<const std::uint8_t> listText,
                                std::span<const std::uint8_t> signature, std::int64_t lastTrustedVersion);

  // Why `name` is not a safe relative file name, or empty when it is.
  static std::string UnsafeNameReason(std::string_view name);

  // The asset version as a number; it becomes one path segment of the download addresses, so
  // only decimal digits are accepted. Throws ContentRejectedError.
  static std::int32_t AssetVersionNumber(const std::string& assetVersion);
};
