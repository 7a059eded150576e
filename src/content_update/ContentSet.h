#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "content_update/AssetMD5Info.h"

// A downloaded content file that must not be trusted; the message says why.
struct ContentRejectedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A signed content set as the resource server holds it:
//   <platform>/version.json                          names the current asset version
//   <platform>/<assetVersion>/Dll/<files>            the game modules
//   <platform>/<assetVersion>/Dll/MD5List.json       their MD5 list, with the content version
//   <platform>/<assetVersion>/Dll/MD5List.json.sig   its detached signature
// The asset version is a folder of the download addresses; the content version is the trust
// counter a client never goes below.
class ContentSet {
 public:
  static constexpr const char* kVersionFile = "version.json";
  static constexpr const char* kModuleFolder = "Dll";
  static constexpr const char* kListFile = "MD5List.json";
  static constexpr const char* kSignatureFile = "MD5List.json.sig";

  // The content public key file (PEM). Empty: "content_public_key.pem" in the packaged content.
  static std::string publicKeyPath;
  static constexpr const char* kDefaultKeyFile = "content_public_key.pem";

  // Where the public key is looked for: publicKeyPath, or the default file in the package.
  static std::filesystem::path PublicKeyFile();
  // The configured public key, or nullopt when none is configured (then nothing downloaded may
  // be loaded). A key file that exists but cannot be read raises engine::FileError.
  static std::optional<std::string> PublicKey();

  struct List {
    std::int64_t contentVersion = 0;
    hirdParty::DownloadSystem::AssetMD5Info files{nullptr};  // never absent once read
  };

  // Checks the detached signature of `listText`, then reads it in one pass: an object with an
  // integer "contentVersion" not below `lastTrustedVersion` and a "fileInfo" array whose entries
  // have a safe "fileName", a 32-character lower-case hex "md5" and a "size" of at least 1.
  // The entries come deduplicated and smallest first. Throws ContentRejectedError with the reason.
  static List Read(const std::string& publicKeyPem, std::span<const std::uint8_t> listText,
                   std::span<const std::uint8_t> signature, std::int64_t lastTrustedVersion);
  // The same reading of a list without signature or trust check, entries in list order.
  static List ReadList(std::string_view listText);

  // Why `name` is not a safe relative file name, or empty when it is.
  static std::string UnsafeNameReason(std::string_view name);

  // The asset version as a number; it becomes one path segment of the download addresses, so
  // only decimal digits are accepted. Throws ContentRejectedError.
  static std::int32_t AssetVersionNumber(const std::string& assetVersion);

  struct Release {
    std::filesystem::path source;  // every regular file under it is published, by relative name
    std::filesystem::path out;     // the resource server's root folder
    std::string platform = "Android";
    std::int32_t assetVersion = 0;
    std::int64_t contentVersion = 0;
    std::string privateKeyPem;
  };

  // Publishes `release` as a new asset version: the files, their list and its signature in a
  // scratch folder moved into place whole, and last version.json. An existing asset version is
  // never replaced. Returns the number of files. Throws engine::FileError or engine::FormatError;
  // on failure version.json is untouched and no part of the new set is left.
  static std::size_t Publish(const Release& release);

  // The content version of the set `out`/`platform`/version.json names, nullopt when there is
  // no version.json. Throws (engine::FileError, engine::FormatError, ContentRejectedError) when
  // the published files cannot be read as a set.
  static std::optional<std::int64_t> PublishedContentVersion(const std::filesystem::path& out,
                                                             const std::string& platform);
};
