#pragma once
#include <string>
#include <string_view>

namespace engine::net {

// Percent-encodes every byte of a path except unreserved characters and "/",
// so a file name can stand in a URL as it is.
std::string PercentEncodePath(std::string_view path);

}  // namespace engine::net
