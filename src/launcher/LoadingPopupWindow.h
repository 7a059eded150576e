#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/Scene.h"
#include "engine/ui/Widgets.h"

// The loading screen's pop-up window: a title, a message and two buttons.
class LoadingPopupWindow : public engine::Component {
 public:
  // What `state` selects: the title text. Other states show no title.
  static constexpr int kNetworkError = 0;  // title: loading text 110
  static constexpr int kStorageError = 1;  // title: loading text 111
  static constexpr int kNetworkErrorTitleId = 110;
  static constexpr int kStorageErrorTitleId = 111;
  static constexpr int kOkCaptionId = 112;
  static constexpr int kCancelCaptionId = 113;

  std::shared_ptr<engine::ui::Text> Text_Tip;
  std::shared_ptr<engine::ui::Text> Text_Message;
  std::shared_ptr<engine::ui::Button> Btn_Submit;
  std::shared_ptr<engine::ui::Button> Btn_Cancel;

  // Fills the window: the message, a title for `state` and captions on
  // buttons that carry a Text, from the loading screen's texts. Either button
  // hides the window, then runs its answer (OK: okCallBack, Cancel:
  // cancelCallBack). The buttons are wired first; a text the loading screen
  // cannot give shows as "#<id>" and is logged once.
  void FillPopWindow(int state, const std::string& message, std::function<void()> cancelCallBack,
                     std::function<void()> okCallBack);

 private:
  void Wire(engine::ui::Button& button, std::function<void()> answer);
  std::string LoadingText(int id);

  std::set<int> reportedTexts_;  // IDs whose absence has been logged
};
