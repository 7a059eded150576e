#pragma once
#include <cstdint>
#include <string>

// Removes a cache folder of the private data folder after an application update.
class CacheCleaner {
 public:
  // Removes <persistentDataPath>/<folderName>: a folder with its contents, or
  // a file or link of that name (a link is removed itself; its target is never
  // touched, nor are links inside followed). A missing entry is fine. Logs what
  // it removed; a removal that fails is logged at error level and not raised.
  // Throws std::invalid_argument for a name that is empty, ".", "..", or holds
  // "/", "\\", ".." or NUL, and when no private data folder is set.
  // Returns the number of entries removed.
  static std::uintmax_t Clean(const std::string& folderName);
};
