#include "launcher/LoadingPopupWindow.h"

#include "engine/Errors.h"
#include "engine/Log.h"
#include "engine/Require.h"
#include "engine/SceneFile.h"
#include "launcher/GameStartUIPanel.h"

void LoadingPopupWindow::FillPopWindow(int state, const std::string& message, std::function<void()> cancelCallBack,
                                       std::function<void()> okCallBack) {
  auto& submit = engine::Require(Btn_Submit, "LoadingPopupWindow: Btn_Submit");
  auto& cancel = engine::Require(Btn_Cancel, "LoadingPopupWindow: Btn_Cancel");
  // The answers before any text: a window whose buttons do nothing holds the start-up for good.
  Wire(submit, std::move(okCallBack));
  Wire(cancel, std::move(cancelCallBack));

  auto& tip = engine::Require(Text_Tip, "LoadingPopupWindow: Text_Tip");
  auto& text = engine::Require(Text_Message, "LoadingPopupWindow: Text_Message");
  int titleId = state == kNetworkError ? kNetworkErrorTitleId : state == kStorageError ? kStorageErrorTitleId : 0;
  tip.text = titleId ? LoadingText(titleId) : std::string();
  text.text = message;
  if (auto caption = submit.GetComponent<engine::ui::Text>()) caption->text = LoadingText(kOkCaptionId);
  if (auto caption = cancel.GetComponent<engine::ui::Text>()) caption->text = LoadingText(kCancelCaptionId);
}

void LoadingPopupWindow::Wire(engine::ui::Button& button, std::function<void()> answer) {
  button.RemoveAllListeners();
  // Weak: the buttons belong to the scene, which also owns this window.
  button.AddListener([self = std::weak_ptr<Component>(shared_from_this()), answer = std::move(answer)] {
    if (auto window = self.lock())
      if (auto object = window->gameObject()) object->SetActive(false);
    if (answer) answer();
  });
}

std::string LoadingPopupWindow::LoadingText(int id) {
  try {
    auto panel = GameStartUIPanel::Instance();
    if (!panel) throw engine::MissingReferenceError("there is no loading screen");
    return panel->GetLoadingText(id);
  } catch (const std::exception& e) {
    // Shown again on every retry: say it once.
    if (reportedTexts_.insert(id).second)
      engine::Log::Error("LoadingPopupWindow: the loading screen has no text " + std::to_string(id) + " (" + e.what() +
                         ")");
    return "#" + std::to_string(id);
  }
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::SceneFile::Register<LoadingPopupWindow>(
    "LoadingPopupWindow", {engine::SceneFile::Member("Text_Tip", &LoadingPopupWindow::Text_Tip),
                           engine::SceneFile::Member("Text_Message", &LoadingPopupWindow::Text_Message),
                           engine::SceneFile::Member("Btn_Submit", &LoadingPopupWindow::Btn_Submit),
                           engine::SceneFile::Member("Btn_Cancel", &LoadingPopupWindow::Btn_Cancel)});
}  // namespace
