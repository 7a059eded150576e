#include "launcher/ContentVerifier.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Signature.h"

std::string ContentVerifier::publicKeyPath;

std::optional<std::string> ContentVerifier::PublicKey() {
  std::filesystem::path path = publicKeyPath.empty()
                                   ? std::filesystem::path(engine::Application::streamingAssetsPath()) / kDefaultKeyFile
                                   : std::filesystem::path(publicKeyPath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) throw engine::FileError("cannot read the content key " + path.string());
  return text.str();
}

std::string ContentVerifier::UnsafeNameReason(std::string_view name) {
  if (name.empty()) return "empty file name";
  if (name.front() == '/') return "absolute file name";
  if (name.find("..") != std::string_view::npos) return "file name with \"..\"";
  if (name.find('\\') != std::string_view::npos) return "file name with a backslash";
  if (name.find('\0') != std::string_view::npos) return "file name with a NUL";
  // The check pool skips such names, so they could never be verified.
  if (name.find("MD5") != std::string_view::npos) return "file name with \"MD5\"";
  return {};
}

namespace {

bool IsLowerHexDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void CheckEntries(const nlohmann::json& list) {
  auto files = list.find("fileInfo");
  if (files == list.end() || !files->is_array()) throw ContentRejectedError("MD5 list without a \"fileInfo\" array");
  for (const auto& entry : *files) {
    if (!entry.is_object()) throw ContentRejectedError("MD5 list entry is not an object");
    auto name = entry.find("fileName");
    if (name == entry.end() || !name->is_string()) throw ContentRejectedError("MD5 list entry without a \"fileName\"");
    const auto& fileName = name->get_ref<const std::string&>();
    if (auto reason = ContentVerifier::UnsafeNameReason(fileName); !reason.empty())
      throw ContentRejectedError("MD5 list rejected: " + reason + ": " + fileName);
    auto md5 = entry.find("md5");
    if (md5 == entry.end() || !md5->is_string() || !IsLowerHexDigest(md5->get<std::string>()))
      throw ContentRejectedError("MD5 list entry without a lower-case MD5 digest: " + fileName);
    auto size = entry.find("size");
    if (size == entry.end() || !size->is_number_integer() || size->get<std::int64_t>() < 1)
      throw ContentRejectedError("MD5 list entry without a size of at least 1 byte: " + fileName);
  }
}

}  // namespace

std::int64_t ContentVerifier::CheckList(const std::string& publicKeyPem, std::span<const std::uint8_t> listText,
                                        std::span<const std::uint8_t> signature, std::int64_t lastTrustedVersion) {
  bool valid = false;
  try {
    valid = engine::Signature::Verify(publicKeyPem, listText, signature);
  } catch (const engine::FormatError& e) {
    throw ContentRejectedError(std::string("MD5 list not checked: ") + e.what());
  }
  if (!valid) throw ContentRejectedError("MD5 list rejected: bad signature");

  auto list = nlohmann::json::parse(listText.begin(), listText.end(), nullptr, false);
  if (list.is_discarded() || !list.is_object()) throw ContentRejectedError("MD5 list is not a JSON object");
  auto version = list.find("contentVersion");
  if (version == list.end() || !version->is_number_integer())
    throw ContentRejectedError("MD5 list without an integer \"contentVersion\"");
  auto contentVersion = version->get<std::int64_t>();
  if (contentVersion < lastTrustedVersion)
    throw ContentRejectedError("MD5 list rejected: content version " + std::to_string(contentVersion) +
                               " is older than the trusted " + std::to_string(lastTrustedVersion));
  CheckEntries(list);
  return contentVersion;
}

std::int32_t ContentVerifier::AssetVersionNumber(const std::string& assetVersion) {
  std::int32_t value = 0;
  auto end = assetVersion.data() + assetVersion.size();
  bool digitsOnly = !assetVersion.empty() && assetVersion.find_first_not_of("0123456789") == std::string::npos;
  auto [ptr, ec] = std::from_chars(assetVersion.data(), end, value);
  if (!digitsOnly || ec != std::errc() || ptr != end)
    throw ContentRejectedError("version.json: \"assetVersion\" is not a decimal number: " + assetVersion);
  return value;
}
