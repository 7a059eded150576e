#include "launcher/LoadingPopupWindow.h"

#include "engine/Errors.h"
#include "engine/SceneFile.h"
#include "launcher/GameStartUIPanel.h"

namespace {

template <class T>
T& Require(const std::shared_ptr<T>& p, const char* field) {
  if (!p) throw engine::MissingReferenceError(std::string("LoadingPopupWindow: ") + field + " is not assigned");
  return *p;
}

}  // namespace

void LoadingPopupWindow::FillPopWindow(int state, const std::string& message, std::function<void()> cancelCallBack,
                                       std::function<void()> okCallBack) {
  auto& tip = Require(Text_Tip, "Text_Tip");
  auto& text = Require(Text_Message, "Text_Message");
  auto& submit = Require(Btn_Submit, "Btn_Submit");
  auto& cancel = Require(Btn_Cancel, "Btn_Cancel");
  auto panel = GameStartUIPanel::Instance();

  int titleId = state == kNetworkError ? kNetworkErrorTitleId : state == kStorageError ? kStorageErrorTitleId : 0;
  tip.text = titleId && panel ? panel->GetLoadingText(titleId) : std::string();
  text.text = message;

  auto wire = [&](engine::ui::Button& button, int captionId, std::function<void()> answer) {
    if (auto caption = button.GetComponent<engine::ui::Text>(); caption && panel)
      caption->text = panel->GetLoadingText(captionId);
    button.RemoveAllListeners();
    // Weak: the buttons belong to the scene, which also owns this window.
    button.AddListener([self = std::weak_ptr<Component>(shared_from_this()), answer = std::move(answer)] {
      if (auto window = self.lock())
        if (auto object = window->gameObject()) object->SetActive(false);
      if (answer) answer();
    });
  };
  wire(submit, kOkCaptionId, std::move(okCallBack));
  wire(cancel, kCancelCaptionId, std::move(cancelCallBack));
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::SceneFile::Register<LoadingPopupWindow>(
    "LoadingPopupWindow", {engine::SceneFile::Member("Text_Tip", &LoadingPopupWindow::Text_Tip),
                           engine::SceneFile::Member("Text_Message", &LoadingPopupWindow::Text_Message),
                           engine::SceneFile::Member("Btn_Submit", &LoadingPopupWindow::Btn_Submit),
                           engine::SceneFile::Member("Btn_Cancel", &LoadingPopupWindow::Btn_Cancel)});
}  // namespace
