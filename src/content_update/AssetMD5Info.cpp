#include "content_update/AssetMD5Info.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/Errors.h"

namespace hirdParty::DownloadSystem {
namespace {

using nlohmann::json;

// An absent entry reads as an empty one (no name, size 0): the operations never fail on it.
const MD5FileInfo& OrEmpty(const std::shared_ptr<MD5FileInfo>& entry) {
  static const MD5FileInfo empty;
  return entry ? *entry : empty;
}

std::optional<std::string> OptionalText(const json& entry, const char* key, std::size_t index) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw engine::FormatError("MD5 list: fileInfo[" + std::to_string(index) + "]." + key + " is not a string");
  return it->get<std::string>();
}

std::int64_t Size(const json& entry, std::size_t index) {
  auto it = entry.find("size");
  if (it == entry.end() || it->is_null()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  throw engine::FormatError("MD5 list: fileInfo[" + std::to_string(index) +
                            "].size is not a 64-bit signed integer");
}

json OptionalJson(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

AssetMD5Info::AssetMD5Info(std::shared_ptr<MD5FileList> a) : fileInfo(std::move(a)) {}

void AssetMD5Info::Deduplication() {
  if (!fileInfo) return;
  auto lock = fileInfo->Lock();
  auto& items = fileInfo->items;
  // Absent names are one name of their own, equal to each other.
  std::set<std::optional<std::string>> seen;
  for (std::size_t i = 0; i < items.size();) {
    if (seen.insert(OrEmpty(items[i]).fileName).second)
      ++i;
    else
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AssetMD5Info::Sort() {
  if (!fileInfo) return;
  auto lock = fileInfo->Lock();
  std::sort(fileInfo->items.begin(), fileInfo->items.end(),
            [](const auto& a, const auto& b) { return Stot(OrEmpty(a), OrEmpty(b)) < 0; });
}

std::int32_t AssetMD5Info::Stot(const MD5FileInfo& a, const MD5FileInfo& b) {
  if (a.size > b.size) return 1;
  if (a.size < b.size) return -1;
  return 0;
}

AssetMD5Info AssetMD5Info::FromJson(std::string_view text) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw engine::FormatError("MD5 list: not valid JSON");
  if (!doc.is_object()) throw engine::FormatError("MD5 list: not a JSON object");
  auto list = doc.find("fileInfo");
  if (list == doc.end() || list->is_null()) return AssetMD5Info(nullptr);
  if (!list->is_array()) throw engine::FormatError("MD5 list: fileInfo is not an array");

  auto entries = std::make_shared<MD5FileList>();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& item = (*list)[i];
    if (!item.is_object())
      throw engine::FormatError("MD5 list: fileInfo[" + std::to_string(i) + "] is not an object");
    auto entry = std::make_shared<MD5FileInfo>();
    entry->fileName = OptionalText(item, "fileName", i);
    entry->md5 = OptionalText(item, "md5", i);
    entry->size = Size(item, i);
    entries->items.push_back(std::move(entry));
  }
  return AssetMD5Info(std::move(entries));
}

std::string AssetMD5Info::ToJson() const {
  json doc = json::object();
  if (!fileInfo) {
    doc["fileInfo"] = nullptr;
    return doc.dump();
  }
  json list = json::array();
  auto lock = fileInfo->Lock();
  for (const auto& item : fileInfo->items) {
    const MD5FileInfo& entry = OrEmpty(item);
    list.push_back({{"fileName", OptionalJson(entry.fileName)}, {"md5", OptionalJson(entry.md5)}, {"size", entry.size}});
  }
  doc["fileInfo"] = std::move(list);
  try {
    return doc.dump();
  } catch (const json::type_error& e) {  // a text that is not UTF-8
    throw engine::FormatError(std::string("MD5 list: ") + e.what());
  }
}

}  // namespace hirdParty::DownloadSystem
