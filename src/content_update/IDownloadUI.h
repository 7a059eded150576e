#pragma once
#include <functional>
#include <memory>
#include <string>

#include "content_update/SliderData.h"
#include "engine/Scene.h"

namespace ThirdParty::DownloadSystem {

// The loading-screen contract. Every operation is called on the main thread.
class IDownloadUI {
 public:
  virtual ~IDownloadUI();
  // The screen's scene object, for callers that need it; may be none.
  virtual std::shared_ptr<engine::SceneObject> MyGameObject() const = 0;
  // The bar stops following its source and keeps its value, maximum and visibility.
  virtual void ClearSlider() = 0;
  // The bar's maximum becomes sliderData->maxValue now; its value follows
  // CcurrValue() every frame until ClearSlider or the next SetSlider.
  virtual void SetSlider(std::shared_ptr<SliderData> sliderData) = 0;
  virtual void SetMassge(const std::string& massgeValue) = 0;
  // Shows the pop-up window filled with state and message; the window's
  // confirm answer runs okCallBack, its cancel answer cancelCallBack.
  virtual void ShowPopWindow(int state, const std::string& message, std::function<void()> cancelCallBack,
                             std::function<void()> okCallBack) = 0;
  virtual void HidePopWindow() = 0;
  // The text under id in the device language's table; engine::KeyNotFoundError when absent.
  virtual std::string GetLoadingText(int id) = 0;
  // Hides or shows the bar; a set source keeps being polled while hidden.
  virtual void ShowSlider(bool isShow) = 0;
};

}  // namespace ThirdParty::DownloadSystem
