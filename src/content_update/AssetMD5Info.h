#pragma once
#include <cstdint>
#include <deque>
#include <functional>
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
//   {"contentVersion": 7, "fileInfo": [{"fileName": "a.dll", "md5": "<32 hex>", "size": 123}, ...]}
// where an absent text or list is null (or left out); "contentVersion" is the content set's, not
// the record's, and is optional here.
class AssetMD5Info {
 public:
  // Keeps the very list object (nothing copied); an absent list stays absent.
  explicit AssetMD5Info(std::shared_ptr<MD5FileList> a);

  std::shared_ptr<MD5FileList> fileInfo;

  // Keeps the first entry of each file name (exact, case-sensitive), in order.
  void Deduplication();
  // Smallest size first; entries of equal size in no fixed order.
  void Sort();

  // What a caller asks of the reader beyond the records, answered in the same pass over the text.
  struct Reading {
    // Called with each entry and its index as soon as the entry's object closes; it throws to
    // stop the read.
    std::function<void(const MD5FileInfo&, std::size_t)> checkEntry;
    // Out: the root's "contentVersion" when it is a 64-bit signed integer.
    std::optional<std::int64_t> contentVersion;
  };

  // Throws engine::FormatError with what is wrong and where (or what checkEntry throws).
  static AssetMD5Info FromJson(std::string_view text, Reading* reading = nullptr);
  // `contentVersion`, when given, is written before the list.
  std::string ToJson(std::optional<std::int64_t> contentVersion = std::nullopt) const;

 private:
  static std::int32_t Stot(const MD5FileInfo& a, const MD5FileInfo& b);
};

}  // namespace hirdParty::DownloadSystem
