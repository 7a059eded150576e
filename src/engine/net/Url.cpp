#include "engine/net/Url.h"

#include <curl/curl.h>

#include <memory>

namespace engine::net {

std::string PercentEncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  // Unsigned, so bytes above 127 give valid table indexes: a space (0x20) becomes "%20", and the
  // byte 0xC3 becomes "%C3".
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PathToUrl(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
  if (ec) absolute = path;  // no working folder: the path as given is the best there is
  return "file://" + PercentEncodePath(absolute.native());
}

std::optional<std::string> LocalPathOf(const std::string& address) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* part = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return std::nullopt;
  // Compared before the free, since the view points into curl's string.
  const bool isFile = std::string_view(part) == "file";
  curl_free(part);
  if (!isFile || curl_url_get(url.get(), CURLUPART_PATH, &part, CURLU_URLDECODE) != CURLUE_OK) return std::nullopt;
  std::string path(part);
  curl_free(part);
  return path;
}

}  // namespace engine::net
