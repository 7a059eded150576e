#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

// Percent-encodes every byte of a path except unreserved characters and "/",
// so a file name can stand in a URL as it is.
std::string PercentEncodePath(std::string_view path);

// The one way a local path becomes an address: "file://" and the absolute path (relative ones
// against the working folder), percent-encoded, so that a space, "#", "%", "?" or a non-ASCII
// name reads back as the same file. A trailing "/" is kept.
std::string PathToUrl(const std::filesystem::path& path);

// The decoded local path of a file:// address (also "file://localhost/..."); nullopt for any
// other address or one that does not parse.
std::optional<std::string> LocalPathOf(const std::string& address);

}  // namespace engine::net
