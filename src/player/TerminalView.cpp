#include "player/TerminalView.h"

#include <algorithm>
#include <cmath>

namespace {

std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string Bar(float value, float max) {
  constexpr int kWidth = 30;
  const float f = max > 0 ? std::clamp(value / max, 0.0f, 1.0f) : 0.0f;
  const int full = static_cast<int>(std::lround(f * kWidth));
  return "[" + std::string(full, '#') + std::string(kWidth - full, '.') + "] " + Number(value) + "/" + Number(max);
}

std::string Caption(const std::shared_ptr<engine::ui::Button>& button, const char* fallback) {
  auto text = button ? button->GetComponent<engine::ui::Text>() : nullptr;
  return text && !text->text.empty() ? text->text : fallback;
}

bool Shown(const std::shared_ptr<engine::Component>& c) {
  auto o = c ? c->gameObject() : nullptr;
  return o && o->activeInHierarchy();
}

}  // namespace

TerminalView::State TerminalView::Read(const GameStartUIPanel* panel) {
  State s;
  if (!panel) return s;
  if (panel->massgeText) s.message = panel->massgeText->text;
  if (panel->loadSlider) {
    s.barShown = Shown(panel->loadSlider);
    s.value = panel->loadSlider->value();
    s.maxValue = panel->loadSlider->maxValue();
  }
  if (auto w = panel->LoadingPopupWindow; w && Shown(w)) {
    s.popupShown = true;
    if (w->Text_Tip) s.title = w->Text_Tip->text;
    if (w->Text_Message) s.popupMessage = w->Text_Message->text;
    s.okCaption = Caption(w->Btn_Submit, "OK");
    s.cancelCaption = Caption(w->Btn_Cancel, "Cancel");
  }
  return s;
}

std::vector<std::string> TerminalView::Lines(const State& s) const {
  std::vector<std::string> lines{s.message};
  if (s.barShown) lines.push_back(Bar(s.value, s.maxValue));
  if (s.popupShown) {
    lines.push_back("+-- " + s.title);
    lines.push_back("|   " + s.popupMessage);
    lines.push_back("+-- [o] " + s.okCaption + "   [c] " + s.cancelCaption);
  }
  return lines;
}

void TerminalView::WriteChanges(const State& s) {
  if (!drawn_ || s.message != last_.message) std::fprintf(out_, "message: %s\n", s.message.c_str());
  if (!drawn_ || s.barShown != last_.barShown || (s.barShown && (s.value != last_.value || s.maxValue != last_.maxValue)))
    std::fprintf(out_, "progress: %s\n", s.barShown ? (Number(s.value) + "/" + Number(s.maxValue)).c_str() : "hidden");
  if (s.popupShown && (!last_.popupShown || s.title != last_.title || s.popupMessage != last_.popupMessage ||
                       s.okCaption != last_.okCaption || s.cancelCaption != last_.cancelCaption))
    std::fprintf(out_, "popup: %s | %s [%s] [%s]\n", s.title.c_str(), s.popupMessage.c_str(), s.okCaption.c_str(),
                 s.cancelCaption.c_str());
  else if (!s.popupShown && drawn_ && last_.popupShown)
    std::fprintf(out_, "popup: closed\n");
}

void TerminalView::Draw(const State& s) {
  if (drawn_ && s == last_) return;
  if (terminal_) {
    // Back to the first line of the last drawing, then rewrite and clear leftovers.
    if (lastLines_) std::fprintf(out_, "\r\x1b[%zuA", lastLines_);
    auto lines = Lines(s);
    for (auto& l : lines) std::fprintf(out_, "\x1b[2K%s\n", l.c_str());
    for (size_t i = lines.size(); i < lastLines_; ++i) std::fprintf(out_, "\x1b[2K\n");
    if (lastLines_ > lines.size()) std::fprintf(out_, "\x1b[%zuA", lastLines_ - lines.size());
    lastLines_ = lines.size();
  } else {
    WriteChanges(s);
  }
  std::fflush(out_);
  last_ = s;
  drawn_ = true;
}
