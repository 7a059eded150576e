#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/LockedList.h"

namespace hirdParty::DownloadSystem {

// One entry of an MD5 list. Held by shared_ptr: the work list, the workers' failure lists and the
// pool's failure list share the same entry objects.
struct MD5FileInfo {
  std::optional<std::string> fileName;  // relative to a check's root folder, joined by plain concatenation
  std::optional<std::string> md5;       // 32 lower-case hex characters
  std::int64_t size = 0;                // bytes
};

// A deque: the check workers take entries from the front, one at a time, under the list's lock.
// The lock is re-entrant, like a monitor: a caller holding it may still call what takes it.
using MD5FileList =
    engine::LockedList<std::shared_ptr<MD5FileInfo>, std::deque<std::shared_ptr<MD5FileInfo>>, std::recursive_mutex>;

// The MD5 list of a content set. JSON form:
//   {"fileInfo": [{"fileName": "a.dll", "md5": "<32 hex>", "size": 123}, ...]}
// where an absent text or list is null (or left out).
class AssetMD5Info {
 public:
  // Keeps the very list object (nothing copied); an absent list stays absent.
  explicit AssetMD5Info(std::shared_ptr<MD5FileList> a);

  std::shared_ptr<MD5FileList> fileInfo;

  // Keeps the first entry of each file name (exact, case-sensitive), in order.
  void Deduplication();
  // Smallest size first; entries of equal size in no fixed order.
  void Sort();

  // Throws engine::FormatError with what is wrong and where.
  static AssetMD5Info FromJson(std::string_view text);
  std::string ToJson() const;

 private:
  static std::int32_t Stot(const MD5FileInfo& a, const MD5FileInfo& b);
};

}  // namespace hirdParty::DownloadSystem
