#pragma once
#include <memory>
#include <string>

#include "content_update/IDownloadUI.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/ui/Widgets.h"
#include "launcher/LoadingPopupWindow.h"
#include "launcher/StartGameLanguageChineseConfigHolder.h"

// The loading screen: message line, progress bar and pop-up window, with its
// texts from the packaged table of the device's language. Main thread only.
class GameStartUIPanel : public engine::Component, public ThirdParty::DownloadSystem::IDownloadUI {
 public:
  using SliderData = ThirdParty::DownloadSystem::SliderData;

  static constexpr const char* kSimplifiedResource = "StartGameLanguageChineseConfig";
  static constexpr const char* kTraditionalResource = "StartGameLanguageHKConfig";

  // The panel created last (none once its scene is gone).
  static std::shared_ptr<GameStartUIPanel> Instance();

  std::shared_ptr<engine::ui::Text> massgeText;
  std::shared_ptr<engine::ui::Slider> loadSlider;

 private:
  std::shared_ptr<SliderData> sliderData;

 public:
  std::shared_ptr<::LoadingPopupWindow> LoadingPopupWindow;
  // None when the resource could not be read or mapped.
  std::shared_ptr<::StartGameLanguageChineseConfigHolder> StartGameLanguageChineseConfigHolder;

  // Always none.
  std::shared_ptr<engine::SceneObject> MyGameObject() const override { return m_myGameObject; }
  void ClearSlider() override;
  // Throws std::invalid_argument for a missing source or one without CcurrValue.
  void SetSlider(std::shared_ptr<SliderData> sliderData) override;
  void SetMassge(const std::string& massge) override;
  void ShowPopWindow(int state, const std::string& message, std::function<void()> cancelCallBack,
                     std::function<void()> okCallBack) override;
  void HidePopWindow() override;
  std::string GetLoadingText(int id) override;
  void ShowSlider(bool isShow) override;

  void ShowMassge(const std::string& massge) { SetMassge(massge); }
  // The bar's value now; a set source overwrites it at the next frame.
  void SetSlider(float slider);
  void SetSliderMaxValue(float slider);

  // Chinese and Simplified Chinese use the simplified table; every other language the traditional one.
  static bool UsesSimplifiedTable(engine::SystemLanguage language);
  static const char* ResourceNameFor(engine::SystemLanguage language);

  // Creation step: registers Instance, then reads the text table. A missing or
  // malformed resource, no "configList" or a duplicate ID raise an error that
  // ends the step; records before a duplicate stay.
  void Awake() override;
  // Follows the progress source, if any.
  void Update() override;

 private:
  std::shared_ptr<engine::SceneObject> m_myGameObject;
};
