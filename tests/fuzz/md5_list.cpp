// The MD5 list reader (a streaming reader of its own) over arbitrary text, checked against
// the plain JSON document of the same text: it accepts exactly the lists the document
// shows, reads the same entries, and what it reads writes back to the same list. The content
// set's reading of the same text, checked as it streams, accepts exactly the sets the document
// shows to be valid.
#include <set>

#include <nlohmann/json.hpp>

#include "common/FuzzSupport.h"
#include "content_update/AssetMD5Info.h"
#include "content_update/ContentSet.h"
#include "engine/Errors.h"

using hirdParty::DownloadSystem::AssetMD5Info;
using hirdParty::DownloadSystem::MD5FileInfo;
using nlohmann::json;

namespace {

std::optional<std::string> Text(const json& entry, const char* key) {
  auto it = entry.find(key);
  return it == entry.end() || it->is_null() ? std::nullopt : std::optional(it->get<std::string>());
}

// Whether the document is a list the reader must accept, by the list's JSON form.
bool IsList(const json& doc) {
  if (!doc.is_object()) return false;
  auto list = doc.find("fileInfo");
  if (list == doc.end() || list->is_null()) return true;
  if (!list->is_array()) return false;
  for (auto& e : *list) {
    if (!e.is_object()) return false;
    for (const char* key : {"fileName", "md5"})
      if (auto v = e.find(key); v != e.end() && !v->is_null() && !v->is_string()) return false;
    if (auto v = e.find("size"); v != e.end() && !v->is_null() &&
                                 !(v->is_number_integer() && (!v->is_number_unsigned() || v->get<std::uint64_t>() <= INT64_MAX)))
      return false;
  }
  return true;
}

bool IsInt64(const json& v) {
  return v.is_number_integer() && (!v.is_number_unsigned() || v.get<std::uint64_t>() <= INT64_MAX);
}

// Whether the document is a list a client may accept as a content set, by the set's rules.
bool IsSet(const json& doc) {
  if (!IsList(doc)) return false;
  auto version = doc.find("contentVersion");
  auto list = doc.find("fileInfo");
  if (version == doc.end() || !IsInt64(*version) || list == doc.end() || !list->is_array()) return false;
  for (auto& e : *list) {
    auto name = Text(e, "fileName");
    auto md5 = Text(e, "md5");
    auto size = e.find("size");
    if (!name || !ContentSet::UnsafeNameReason(*name).empty()) return false;
    if (!md5 || md5->size() != 32 || md5->find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    if (size == e.end() || size->is_null() || size->get<std::int64_t>() < 1) return false;
  }
  return true;
}

void Same(const AssetMD5Info& a, const AssetMD5Info& b, const char* what) {
  fuzz::Check(!a.fileInfo == !b.fileInfo, what);
  if (!a.fileInfo) return;
  auto& x = a.fileInfo->items();
  auto& y = b.fileInfo->items();
  fuzz::Check(x.size() == y.size(), what);
  for (std::size_t i = 0; i < x.size(); ++i)
    fuzz::Check(x[i]->fileName == y[i]->fileName && x[i]->md5 == y[i]->md5 && x[i]->size == y[i]->size, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::Text(data, size);
  // A key given twice in one object is read in order by the reader and last-wins by the
  // document: which of them counts is no promise of the list's form, so such texts are skipped.
  bool twice = false;
  std::vector<std::set<std::string>> keys;
  const json doc = json::parse(
      text,
      [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        if (event == json::parse_event_t::object_end) keys.pop_back();
        if (event == json::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second) twice = true;
        return true;
      },
      false);
  if (twice) return 0;
  const bool valid = !doc.is_discarded() && IsList(doc);

  std::optional<AssetMD5Info> read;
  try {
    read = AssetMD5Info::FromJson(text);
  } catch (const engine::FormatError&) {
  }
  fuzz::Check(read.has_value() == valid, valid ? "a good list was refused" : "a bad list was accepted");

  bool readAsSet = false;
  try {
    auto set = ContentSet::ReadList(text);
    readAsSet = true;
    fuzz::Check(set.contentVersion == doc.at("contentVersion").get<std::int64_t>(), "content version read wrongly");
    if (read) Same(set.files, *read, "the set's entries differ from the list's");
  } catch (const ContentRejectedError&) {
  }
  fuzz::Check(readAsSet == (valid && IsSet(doc)), readAsSet ? "a bad set was accepted" : "a good set was refused");
  if (!read) return 0;

  auto list = doc.find("fileInfo");
  fuzz::Check(!read->fileInfo == (list == doc.end() || list->is_null()), "absent list read wrongly");
  if (read->fileInfo) {
    auto& items = read->fileInfo->items();
    fuzz::Check(items.size() == list->size(), "entry count differs from the document");
    for (std::size_t i = 0; i < items.size(); ++i) {
      const json& e = (*list)[i];
      auto s = e.find("size");
      const std::int64_t expected = s == e.end() || s->is_null() ? 0 : s->get<std::int64_t>();
      fuzz::Check(items[i]->fileName == Text(e, "fileName") && items[i]->md5 == Text(e, "md5") &&
                      items[i]->size == expected,
                  "an entry differs from the document");
    }
  }
  Same(*read, AssetMD5Info::FromJson(read->ToJson()), "the list does not survive writing and reading");

  read->Deduplication();
  read->Sort();
  if (read->fileInfo) {
    auto& items = read->fileInfo->items();
    for (std::size_t i = 1; i < items.size(); ++i) fuzz::Check(items[i - 1]->size <= items[i]->size, "not sorted");
  }
  return 0;
}
