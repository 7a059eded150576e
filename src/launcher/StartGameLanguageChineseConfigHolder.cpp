#include "launcher/StartGameLanguageChineseConfigHolder.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/Errors.h"

std::string StartGameLanguageChineseConfigHolder::LoginText(int id) const {
  auto it = Dictionary.find(id);
  if (it == Dictionary.end())
    throw engine::KeyNotFoundError("no loading-screen text with ID " + std::to_string(id));
  return it->second.txt;
}

std::shared_ptr<StartGameLanguageChineseConfigHolder> StartGameLanguageChineseConfigHolder::FromJson(
    const std::string& text, const std::string& resourceName) {
  const std::string where = "text resource \"" + resourceName + "\"";
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw engine::FormatError(where + " is not JSON: " + e.what());
  }
  if (!j.is_object()) throw engine::FormatError(where + " is not a JSON object");

  auto holder = std::make_shared<StartGameLanguageChineseConfigHolder>();
  auto list = j.find("configList");
  if (list == j.end() || list->is_null()) return holder;
  if (!list->is_array()) throw engine::FormatError(where + ": \"configList\" is not an array");

  holder->configList.emplace();
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& r = (*list)[i];
    const std::string rec = where + ", record " + std::to_string(i);
    if (!r.is_object()) throw engine::FormatError(rec + " is not an object");
    auto id = r.find("ID");
    auto txt = r.find("txt");
    if (id == r.end() || !id->is_number_integer())
      throw engine::FormatError(rec + ": \"ID\" must be an integer");
    // Unsigned first: a huge value would wrap when read as signed.
    const bool inRange = id->is_number_unsigned()
                             ? id->get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                             : id->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                   id->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!inRange) throw engine::FormatError(rec + ": \"ID\" is out of range");
    if (txt == r.end() || !txt->is_string()) throw engine::FormatError(rec + ": \"txt\" must be a string");
    holder->configList->push_back({id->get<std::int32_t>(), txt->get<std::string>()});
  }
  return holder;
}
