#include "launcher/GameStartUIPanel.h"

#include <stdexcept>

#include "engine/Errors.h"
#include "engine/Require.h"
#include "engine/Resources.h"
#include "engine/SceneFile.h"

namespace {

std::weak_ptr<GameStartUIPanel>& InstanceSlot() {
  static std::weak_ptr<GameStartUIPanel> slot;
  return slot;
}

engine::SceneObject& ObjectOf(const engine::Component& c, const char* field) {
  auto o = c.gameObject();
  if (!o) throw engine::MissingReferenceError(std::string("GameStartUIPanel: ") + field + " has no scene object");
  return *o;
}

}  // namespace

std::shared_ptr<GameStartUIPanel> GameStartUIPanel::Instance() { return InstanceSlot().lock(); }

bool GameStartUIPanel::UsesSimplifiedTable(engine::SystemLanguage language) {
  return language == engine::SystemLanguage::Chinese || language == engine::SystemLanguage::ChineseSimplified;
}

const char* GameStartUIPanel::ResourceNameFor(engine::SystemLanguage language) {
  return UsesSimplifiedTable(language) ? kSimplifiedResource : kTraditionalResource;
}

void GameStartUIPanel::Awake() {
  InstanceSlot() = std::static_pointer_cast<GameStartUIPanel>(shared_from_this());
  const std::string name = ResourceNameFor(engine::Application::systemLanguage());
  auto text = engine::Resources::LoadText(name);
  if (!text) throw engine::FileError("text resource \"" + name + "\" is missing or unreadable");

  auto holder = ::StartGameLanguageChineseConfigHolder::FromJson(*text, name);
  StartGameLanguageChineseConfigHolder = holder;
  if (!holder->configList) throw engine::FormatError("text resource \"" + name + "\" has no \"configList\"");
  const auto& list = *holder->configList;
  for (size_t i = 0; i < list.size(); ++i)
    if (!holder->Dictionary.emplace(list[i].ID, list[i]).second)
      throw engine::DuplicateKeyError("text resource \"" + name + "\": ID " + std::to_string(list[i].ID) +
                                      " appears twice (record " + std::to_string(i) + ")");
}

void GameStartUIPanel::Update() {
  if (sliderData) engine::Require(loadSlider, "GameStartUIPanel: loadSlider").setValue(sliderData->CcurrValue());
}

void GameStartUIPanel::ClearSlider() { sliderData.reset(); }

void GameStartUIPanel::SetSlider(std::shared_ptr<SliderData> source) {
  if (!source || !source->CcurrValue)
    throw std::invalid_argument("GameStartUIPanel::SetSlider: a progress source with CcurrValue is required");
  auto& bar = engine::Require(loadSlider, "GameStartUIPanel: loadSlider");
  sliderData = std::move(source);
  bar.setMaxValue(sliderData->maxValue);
}

void GameStartUIPanel::SetSlider(float slider) {
  engine::Require(loadSlider, "GameStartUIPanel: loadSlider").setValue(slider);
}

void GameStartUIPanel::SetSliderMaxValue(float slider) {
  engine::Require(loadSlider, "GameStartUIPanel: loadSlider").setMaxValue(slider);
}

void GameStartUIPanel::SetMassge(const std::string& massge) {
  engine::Require(massgeText, "GameStartUIPanel: massgeText").text = massge;
}

void GameStartUIPanel::ShowPopWindow(int state, const std::string& message, std::function<void()> cancelCallBack,
                                     std::function<void()> okCallBack) {
  auto& window = engine::Require(LoadingPopupWindow, "GameStartUIPanel: LoadingPopupWindow");
  ObjectOf(window, "LoadingPopupWindow").SetActive(true);
  window.FillPopWindow(state, message, std::move(cancelCallBack), std::move(okCallBack));
}

void GameStartUIPanel::HidePopWindow() {
  auto& window = engine::Require(LoadingPopupWindow, "GameStartUIPanel: LoadingPopupWindow");
  ObjectOf(window, "LoadingPopupWindow").SetActive(false);
}

std::string GameStartUIPanel::GetLoadingText(int id) {
  if (!StartGameLanguageChineseConfigHolder)
    throw engine::MissingReferenceError("GameStartUIPanel: the loading-screen text table did not load");
  return StartGameLanguageChineseConfigHolder->LoginText(id);
}

void GameStartUIPanel::ShowSlider(bool isShow) {
  ObjectOf(engine::Require(loadSlider, "GameStartUIPanel: loadSlider"), "loadSlider").SetActive(isShow);
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::SceneFile::Register<GameStartUIPanel>(
    "GameStartUIPanel", {engine::SceneFile::Member("massgeText", &GameStartUIPanel::massgeText),
                         engine::SceneFile::Member("loadSlider", &GameStartUIPanel::loadSlider),
                         engine::SceneFile::Member("LoadingPopupWindow", &GameStartUIPanel::LoadingPopupWindow)});
}  // namespace
