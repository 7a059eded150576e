#include "player/TerminalView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Loading-screen texts shown while each bar is up: checking files, downloading ("… {0}/{1}"),
// unpacking.
constexpr int kTextCheckingFiles = 103, kTextDownloading = 104, kTextUnpacking = 8;

// Whole numbers without exponent, whatever the float holds.
std::string Whole(double v) {
  if (!std::isfinite(v)) return "?";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", std::llround(std::clamp(v, -9e18, 9e18)));
  return buf;
}

std::string Percent(double value, double max) {
  if (!(max > 0) || !std::isfinite(value) || !std::isfinite(max)) return "";
  // Rounded down, so 100% means done.
  return " " + std::to_string(static_cast<int>(std::floor(std::clamp(value / max, 0.0, 1.0) * 100))) + "%";
}

std::string BarGraph(float value, float max) {
  constexpr int kWidth = 30;
  const double f = max > 0 && std::isfinite(value) ? std::clamp(double(value) / max, 0.0, 1.0) : 0.0;
  const int full = static_cast<int>(std::lround(f * kWidth));
  return "[" + std::string(full, '#') + std::string(kWidth - full, '.') + "]";
}

std::string Caption(const std::shared_ptr<engine::ui::Button>& button, const char* fallback) {
  auto text = button ? button->GetComponent<engine::ui::Text>() : nullptr;
  return text && !text->text.empty() ? text->text : fallback;
}

bool Shown(const std::shared_ptr<engine::Component>& c) {
  auto o = c ? c->gameObject() : nullptr;
  return o && o->activeInHierarchy();
}

std::string TextOrEmpty(const StartGameLanguageChineseConfigHolder& table, int id) {
  try {
    return table.LoginText(id);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string TerminalView::Bytes(double bytes) {
  if (!std::isfinite(bytes)) return "? B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB"};
  if (std::fabs(bytes) < 1024) return Whole(bytes) + " B";
  double v = bytes / 1024;
  int unit = 0;
  while (std::fabs(v) >= 1024 && unit < 2) v /= 1024, ++unit;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, kUnits[unit]);
  return buf;
}

std::string TerminalView::Progress(const State& s) {
  std::string figures = s.bar == Bar::Downloading ? Bytes(s.value) + "/" + Bytes(s.maxValue)
                                                  : Whole(s.value) + "/" + Whole(s.maxValue);
  const char* name = "";
  switch (s.bar) {
    case Bar::CheckingFiles: name = "checking files"; break;
    case Bar::Downloading: name = "downloading"; break;
    case Bar::Unpacking: name = "unpacking"; figures += " entries"; break;
    case Bar::Other: break;
  }
  return (*name ? std::string(name) + " " : "") + figures + Percent(s.value, s.maxValue);
}

TerminalView::State TerminalView::Read(const GameStartUIPanel* panel) {
  State s;
  if (!panel) return s;
  if (panel->massgeText) s.message = panel->massgeText->text;
  if (panel->loadSlider) {
    s.barShown = Shown(panel->loadSlider);
    s.value = panel->loadSlider->value();
    s.maxValue = panel->loadSlider->maxValue();
  }
  if (const auto& table = panel->StartGameLanguageChineseConfigHolder; table.get() != textsOf_) {
    textsOf_ = table.get();
    checkingText_ = table ? TextOrEmpty(*table, kTextCheckingFiles) : "";
    const std::string download = table ? TextOrEmpty(*table, kTextDownloading) : "";
    const auto first = download.find("{0}"), second = download.find("{1}");
    const bool usable = first != std::string::npos && second != std::string::npos && first + 3 <= second;
    downloadPrefix_ = usable ? download.substr(0, first) : "";
    downloadSeparator_ = usable ? download.substr(first + 3, second - first - 3) : "";
    unpackingText_ = table ? TextOrEmpty(*table, kTextUnpacking) : "";
  }
  if (s.barShown && !s.message.empty()) {
    if (s.message == checkingText_) s.bar = Bar::CheckingFiles;
    else if (s.message == unpackingText_) s.bar = Bar::Unpacking;
    else if (auto files = DownloadTotal(s.message))
      // The downloaded files are checked under the same message, with a bar of files, not bytes.
      s.bar = *files == std::llround(s.maxValue) ? Bar::CheckingFiles : Bar::Downloading;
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

std::optional<long long> TerminalView::DownloadTotal(const std::string& message) const {
  if (downloadPrefix_.empty() || !message.starts_with(downloadPrefix_)) return std::nullopt;
  const char* p = message.data() + downloadPrefix_.size();
  const char* end = message.data() + message.size();
  long long done = 0, total = 0;
  auto r = std::from_chars(p, end, done);
  if (r.ec != std::errc() || !std::string_view(r.ptr, end).starts_with(downloadSeparator_)) return std::nullopt;
  r = std::from_chars(r.ptr + downloadSeparator_.size(), end, total);
  if (r.ec != std::errc()) return std::nullopt;
  return total;
}

std::vector<std::string> TerminalView::Lines(const State& s) const {
  std::vector<std::string> lines{s.message};
  if (s.barShown) lines.push_back(BarGraph(s.value, s.maxValue) + " " + Progress(s));
  if (s.popupShown) {
    lines.push_back("+-- " + s.title);
    lines.push_back("|   " + s.popupMessage);
    lines.push_back("+-- [o] " + s.okCaption + "   [c] " + s.cancelCaption);
  }
  return lines;
}

void TerminalView::Redraw(const State& s) {
  // Back to the first line of the last drawing, rewrite, and clear what is left below.
  if (lastLines_) std::fprintf(out_, "\r\x1b[%zuA", lastLines_);
  auto lines = Lines(s);
  for (auto& l : lines) std::fprintf(out_, "\x1b[2K%s\n", l.c_str());
  std::fputs("\x1b[J", out_);
  lastLines_ = lines.size();
}

// Only the bar moved (and the counts of the download message): such a change may wait.
bool TerminalView::Paced(const State& from, const State& to) const {
  if (!from.barShown || !to.barShown || from.bar != to.bar || from.maxValue != to.maxValue) return false;
  if (from.popupShown != to.popupShown || (to.popupShown && !(from.title == to.title && from.popupMessage == to.popupMessage &&
                                                              from.okCaption == to.okCaption &&
                                                              from.cancelCaption == to.cancelCaption)))
    return false;
  return from.message == to.message || to.bar == Bar::Downloading ||
         (DownloadTotal(from.message) && DownloadTotal(to.message));
}

void TerminalView::WriteChanges(const State& from, const State& to) {
  const bool first = !drawn_;
  if (first || to.message != from.message) std::fprintf(out_, "message: %s\n", to.message.c_str());
  if (first || to.barShown != from.barShown || (to.barShown && (to.value != from.value || to.maxValue != from.maxValue ||
                                                                to.bar != from.bar)))
    std::fprintf(out_, "progress: %s\n", to.barShown ? Progress(to).c_str() : "hidden");
  if (to.popupShown && (!from.popupShown || to.title != from.title || to.popupMessage != from.popupMessage ||
                        to.okCaption != from.okCaption || to.cancelCaption != from.cancelCaption))
    std::fprintf(out_, "popup: %s | %s [%s] [%s]\n", to.title.c_str(), to.popupMessage.c_str(), to.okCaption.c_str(),
                 to.cancelCaption.c_str());
  else if (!to.popupShown && !first && from.popupShown)
    std::fprintf(out_, "popup: closed\n");
}

void TerminalView::Draw(const State& s, double now) {
  if (drawn_ && s == last_) return;
  if (terminal_) {
    Redraw(s);
  } else if (drawn_ && Paced(written_, s) && now - progressAt_ < 1.0) {
    pending_ = true;
  } else {
    if (drawn_ && pending_ && !Paced(written_, s)) WriteChanges(written_, last_), written_ = last_;
    WriteChanges(written_, s);
    if (s.barShown) progressAt_ = now;
    written_ = s;
    pending_ = false;
  }
  std::fflush(out_);
  last_ = s;
  drawn_ = true;
}

void TerminalView::Finish() {
  if (terminal_ || !pending_) return;
  WriteChanges(written_, last_);
  written_ = last_;
  pending_ = false;
  std::fflush(out_);
}

void TerminalView::Print(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (terminal_ && lastLines_) {
    std::fprintf(out_, "\r\x1b[%zuA\x1b[J", lastLines_);
    lastLines_ = 0;
  }
  std::fflush(out_);
  for (auto& l : lines) std::fprintf(err_, "%s\n", l.c_str());
  std::fflush(err_);
  if (terminal_ && drawn_) {
    Redraw(last_);
    std::fflush(out_);
  }
}
