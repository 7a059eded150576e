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

// Reads the list straight into records: a document tree of a long list would cost several times
// the memory of the list itself.
class ListReader : public nlohmann::json_sax<json> {
 public:
  explicit ListReader(AssetMD5Info::Reading* reading) : reading_(reading) {}

  std::shared_ptr<MD5FileList> entries;  // null: absent list

  bool null() override { return Scalar(Kind::Null); }
  bool boolean(bool) override { return Scalar(Kind::Other); }
  bool number_integer(number_integer_t v) override {
    number_ = v;
    return Scalar(Kind::Integer);
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(INT64_MAX)) return Scalar(Kind::Other);
    number_ = static_cast<std::int64_t>(v);
    return Scalar(Kind::Integer);
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar(Kind::Other); }
  bool string(string_t& v) override {
    text_ = std::move(v);
    return Scalar(Kind::String);
  }
  bool binary(binary_t&) override { return Scalar(Kind::Other); }

  bool start_object(std::size_t) override {
    if (skip_ > 0 || Skipping()) return Open();
    if (where_ == Where::Top) {
      where_ = Where::Root;
    } else if (where_ == Where::List) {
      entries->items().push_back(std::make_shared<MD5FileInfo>());
      where_ = Where::Entry;
    } else if (where_ == Where::ListValue) {
      Fail("fileInfo is not an array");
    } else {
      FailField();
    }
    return true;
  }
  bool end_object() override {
    if (skip_ > 0) return Close();
    if (where_ == Where::Entry) {
      if (reading_ && reading_->checkEntry)
        reading_->checkEntry(*entries->items().back(), entries->items().size() - 1);
      where_ = Where::List;
    } else {
      where_ = Where::Done;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_ > 0 || Skipping()) return Open();
    if (where_ == Where::Top) Fail("not a JSON object");
    if (where_ == Where::List) Fail(Item() + " is not an object");
    if (where_ == Where::ListValue) {
      entries = std::make_shared<MD5FileList>();
      where_ = Where::List;
      return true;
    }
    FailField();
  }
  bool end_array() override {
    if (skip_ > 0) return Close();
    where_ = Where::Root;
    return true;
  }
  bool key(string_t& k) override {
    if (skip_ > 0) return true;
    key_ = std::move(k);
    if (where_ == Where::Root) {
      where_ = key_ == "fileInfo" ? Where::ListValue : Where::RootValue;
      // A later "contentVersion" counts, whatever it is, as in a document.
      if (reading_ && key_ == "contentVersion") reading_->contentVersion.reset();
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    Fail("not valid JSON (at byte " + std::to_string(position) + ")");
  }

 private:
  enum class Where { Top, Root, RootValue, ListValue, List, Entry, Done };
  enum class Kind { Null, Integer, String, Other };

  // A value nobody reads: unknown keys, or anything after the top object.
  bool Skipping() const {
    return where_ == Where::RootValue || where_ == Where::Done ||
           (where_ == Where::Entry && key_ != "fileName" && key_ != "md5" && key_ != "size");
  }
  bool Open() {
    ++skip_;
    return true;
  }
  bool Close() {
    if (--skip_ == 0 && where_ == Where::RootValue) where_ = Where::Root;
    return true;
  }

  bool Scalar(Kind kind) {
    if (skip_ > 0) return true;
    switch (where_) {
      case Where::Top: Fail("not a JSON object");
      case Where::RootValue:
        if (reading_ && kind == Kind::Integer && key_ == "contentVersion") reading_->contentVersion = number_;
        where_ = Where::Root;
        return true;
      case Where::ListValue:
        if (kind != Kind::Null) Fail("fileInfo is not an array");
        entries = nullptr;
        where_ = Where::Root;
        return true;
      case Where::List: Fail(Item() + " is not an object");
      case Where::Entry: return EntryField(kind);
      default: return true;
    }
  }

  bool EntryField(Kind kind) {
    MD5FileInfo& entry = *entries->items().back();
    if (key_ == "size") {
      if (kind != Kind::Null && kind != Kind::Integer) FailField();
      entry.size = kind == Kind::Integer ? number_ : 0;
    } else if (key_ == "fileName" || key_ == "md5") {
      if (kind != Kind::Null && kind != Kind::String) FailField();
      (key_ == "md5" ? entry.md5 : entry.fileName) =
          kind == Kind::String ? std::optional<std::string>(std::move(text_)) : std::nullopt;
    }
    return true;
  }

  std::string Item() const { return "fileInfo[" + std::to_string(entries->items().size()) + "]"; }
  std::string Field() const {
    return "fileInfo[" + std::to_string(entries->items().size() - 1) + "]." + key_;
  }
  [[noreturn]] void FailField() const {
    Fail(Field() + (key_ == "size" ? " is not a 64-bit signed integer" : " is not a string"));
  }
  [[noreturn]] static void Fail(const std::string& what) { throw engine::FormatError("MD5 list: " + what); }

  AssetMD5Info::Reading* reading_;
  Where where_ = Where::Top;
  int skip_ = 0;
  std::string key_;
  std::string text_;
  std::int64_t number_ = 0;
};

json OptionalJson(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

AssetMD5Info::AssetMD5Info(std::shared_ptr<MD5FileList> a) : fileInfo(std::move(a)) {}

void AssetMD5Info::Deduplication() {
  if (!fileInfo) return;
  std::lock_guard lock(fileInfo->mutex());
  auto& items = fileInfo->items();
  // Absent names are one name of their own, equal to each other.
  std::set<std::optional<std::string>> seen;
  // Survivors close up in order: one pass, not one erase per duplicate.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!seen.insert(OrEmpty(items[i]).fileName).second) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.resize(kept);
}

void AssetMD5Info::Sort() {
  if (!fileInfo) return;
  std::lock_guard lock(fileInfo->mutex());
  std::sort(fileInfo->items().begin(), fileInfo->items().end(),
            [](const auto& a, const auto& b) { return Stot(OrEmpty(a), OrEmpty(b)) < 0; });
}

std::int32_t AssetMD5Info::Stot(const MD5FileInfo& a, const MD5FileInfo& b) {
  if (a.size > b.size) return 1;
  if (a.size < b.size) return -1;
  return 0;
}

AssetMD5Info AssetMD5Info::FromJson(std::string_view text, Reading* reading) {
  if (reading) reading->contentVersion.reset();
  ListReader reader(reading);
  json::sax_parse(text.begin(), text.end(), &reader);
  return AssetMD5Info(std::move(reader.entries));
}

std::string AssetMD5Info::ToJson(std::optional<std::int64_t> contentVersion) const {
  json doc = json::object();
  if (contentVersion) doc["contentVersion"] = *contentVersion;
  if (!fileInfo) {
    doc["fileInfo"] = nullptr;
    return doc.dump();
  }
  json list = json::array();
  std::lock_guard lock(fileInfo->mutex());
  for (const auto& item : fileInfo->items()) {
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
