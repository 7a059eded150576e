#include "launcher/UpdateScreen.h"

#include "content_update/ContentSet.h"
#include "content_update/IDownloadUI.h"
#include "content_update/SliderData.h"
#include "engine/Log.h"
#include "launcher/UpdateCoordinator.h"

using ThirdParty::DownloadSystem::SliderData;

std::string UpdateScreen::Text(int id) const {
  if (ui_) try {
      return ui_->GetLoadingText(id);
    } catch (const std::exception& e) {
      engine::Log::Warning("update: the loading screen has no text " + std::to_string(id) + ": " + e.what());
    }
  return "#" + std::to_string(id);
}

void UpdateScreen::Show(const std::string& message) const {
  if (ui_)
    ui_->SetMassge(message);
  else
    engine::Log::Info("update: " + message);
}

void UpdateScreen::Progress(const std::string& message) const {
  if (ui_) ui_->SetMassge(message);
}

void UpdateScreen::Bar(float maxValue, std::function<float()> value) const {
  if (!ui_) return;
  auto slider = std::make_shared<SliderData>();
  slider->maxValue = maxValue;
  slider->CcurrValue = std::move(value);
  ui_->SetSlider(slider);
}

void UpdateScreen::ClearBar() const {
  if (ui_) ui_->ClearSlider();
}

UpdateScreen::Answer UpdateScreen::Ask(const Failure& failure) const {
  auto answer = std::make_shared<std::optional<bool>>();
  const auto message = failure.message.empty() ? Text(failure.textId) : failure.message;
  if (!ui_) {
    engine::Log::Warning("update: no loading screen to ask \"" + message + "\"; answered Cancel");
    *answer = false;
    return answer;
  }
  try {
    ui_->ShowPopWindow(failure.state, message, [answer] { *answer = false; }, [answer] { *answer = true; });
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("update: the pop-up window cannot ask; answered Cancel: ") + e.what());
    *answer = false;
  }
  return answer;
}

void UpdateScreen::LogFailure(const std::string& what, const std::string& where, const std::string& error) {
  engine::Log::Error("update: " + what + " failed: " + where + ": " + error);
}

std::optional<UpdateScreen::Failure> UpdateScreen::Try(int state, int textId, const std::string& what,
                                                       const std::string& where, const std::function<void()>& part) {
  try {
    part();
    return std::nullopt;
  } catch (const Failed& e) {
    LogFailure(e.subject, e.address, e.what());
    return Failure{e.state, textId, {}};
  } catch (const ContentRejectedError& e) {
    LogFailure(what + " check", where, e.what());
    return Failure{UpdateCoordinator::kPopContent, UpdateCoordinator::kTextContentRejected, {}};
  } catch (const std::exception& e) {
    LogFailure(what, where, e.what());
    return Failure{state, textId, {}};
  }
}
