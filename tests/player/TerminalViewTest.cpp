/*
 * Drives TerminalView with made-up states and clock values and checks the text it writes. Progress
 * is compared as a plain string, while the other tests let the view write into a Capture, an
 * in-memory stream. Without a terminal the captured lines are counted and read from the end; with
 * one the bytes go through TerminalScreen, so the final picture is judged and not the control
 * sequences. Time is an argument of Draw, so seconds of drawing run without waiting.
 */
#include "player/TerminalView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "TerminalScreen.h"

namespace {

using Bar = TerminalView::Bar;

// A stream whose bytes the test can read.
class Capture {
 public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  // Closing comes first: fclose may still flush into the buffer, and only afterwards does the
  // buffer belong to the caller, to be freed.
  ~Capture() {
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() const { return file_; }
  // data_ and size_ are current only after a flush. The text is copied because later writes may
  // move the buffer.
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }
  // getline drops the line ends and adds no empty entry after a final one, so back() is the last
  // line printed.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

TerminalView::State BarState(Bar bar, float value, float max, std::string message = "working") {
  TerminalView::State s;
  s.message = std::move(message);
  s.barShown = true;
  s.bar = bar;
  s.value = value;
  s.maxValue = max;
  return s;
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (auto& l : lines) n += l.starts_with(prefix);
  return n;
}

}  // namespace

TEST(TerminalViewTest, ProgressInHumanUnitsWithPercent) {
  // The percentage is cut, not rounded: 3/40 is 7.5% and shows 7%. The count is rounded on its
  // own, so 39.9 shows as 40 beside 99%. A value above the maximum stops at 100%, and a maximum of
  // 0 gives no percentage.
  struct Case {
    Bar bar;
    double value, max;
    const char* text;
  };
  const double GiB = 1024.0 * 1024 * 1024;
  for (const auto& c : std::vector<Case>{
           {Bar::Downloading, 458752, 20710700, "downloading 448.0 KiB/19.8 MiB 2%"},
           {Bar::Downloading, 0, 1023, "downloading 0 B/1023 B 0%"},
           {Bar::Downloading, 1024, 1024, "downloading 1.0 KiB/1.0 KiB 100%"},
           {Bar::Downloading, 3.5 * GiB, 4 * GiB, "downloading 3.5 GiB/4.0 GiB 87%"},
           {Bar::Downloading, 4096 * GiB, 4096 * GiB, "downloading 4096.0 GiB/4096.0 GiB 100%"},
           {Bar::CheckingFiles, 3, 40, "checking files 3/40 7%"},
           {Bar::CheckingFiles, 39.9f, 40, "checking files 40/40 99%"},  // 100% only when done
           {Bar::CheckingFiles, 50, 40, "checking files 50/40 100%"},
           {Bar::Unpacking, 12, 40, "unpacking 12/40 entries 30%"},
           {Bar::Other, 30000000, 100000000, "30000000/100000000 30%"},
           {Bar::Other, 5, 0, "5/0"},
           {Bar::Other, NAN, 40, "?/40"},
       }) {
    EXPECT_EQ(TerminalView::Progress(BarState(c.bar, float(c.value), float(c.max))), c.text);
  }
  // No exponent at any size, in any unit.
  const std::regex exponent("[0-9][eE][-+]?[0-9]");
  // Multiplying by 7.3 gives 45 values, the last near 9.7e37; its double still fits a float, whose
  // limit is about 3.4e38.
  for (Bar bar : {Bar::Downloading, Bar::CheckingFiles, Bar::Other})
    for (double v = 1; v < 1e38; v *= 7.3) {
      auto text = TerminalView::Progress(BarState(bar, float(v), float(v * 2)));
      EXPECT_FALSE(std::regex_search(text, exponent)) << text;
    }
}

TEST(TerminalViewTest, WithoutTerminalProgressIsPacedAndTheLastValueIsAlwaysShown) {
  Capture out;
  TerminalView view(out.file(), false, out.file());
  // A 20 MiB download of 40 files over 9.5 s at 60 frames a second.
  const float total = 20 * 1024 * 1024;
  // 570 frames at 60 a second make 9.5 s. The file count takes 41 values in that time, so at most
  // 11 message lines shows that messages are held back too.
  constexpr int kFrames = 570;
  for (int frame = 0; frame <= kFrames; ++frame) {
    const int files = frame * 40 / kFrames;
    view.Draw(BarState(Bar::Downloading, total * frame / kFrames, total, "downloading " + std::to_string(files) + "/40"),
              frame / 60.0);
  }
  auto lines = out.lines();
  const int progress = CountPrefix(lines, "progress: ");
  EXPECT_GE(progress, 9);
  EXPECT_LE(progress, 11);
  EXPECT_LE(CountPrefix(lines, "message: "), 11) << "the file count in the message is paced with the bar";
  // The end of the bar is held back only until something else changes.
  auto done = TerminalView::State{};
  done.message = "done";
  // Only 0.01 s after the last frame, so the held-back 40/40 and 100% must come out because the
  // state changed, not because time passed.
  view.Draw(done, 9.51);
  lines = out.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "message: downloading 40/40");
  EXPECT_EQ(lines[lines.size() - 3], "progress: downloading 20.0 MiB/20.0 MiB 100%");
  EXPECT_EQ(lines[lines.size() - 2], "message: done");
  EXPECT_EQ(lines[lines.size() - 1], "progress: hidden");

  // A run that ends with the bar up still shows where it stopped.
  Capture cut;
  TerminalView cutView(cut.file(), false, cut.file());
  for (int frame = 0; frame <= 30; ++frame) cutView.Draw(BarState(Bar::CheckingFiles, float(frame), 100), frame / 60.0);
  // The 31 frames span half a second, so one progress line comes from the first frame and the
  // second, with 30/100, from Finish.
  cutView.Finish();
  EXPECT_EQ(cut.lines().back(), "progress: checking files 30/100 30%");
  EXPECT_EQ(CountPrefix(cut.lines(), "progress: "), 2);
}

TEST(TerminalViewTest, OnATerminalPrintedLinesStayAboveTheLiveView) {
  Capture tty;
  TerminalView view(tty.file(), true, tty.file());
  auto s = BarState(Bar::Unpacking, 1, 4, "unpacking");
  s.popupShown = true;
  s.title = "title";
  s.popupMessage = "retry?";
  s.okCaption = "OK";
  s.cancelCaption = "Cancel";
  view.Draw(s, 0);
  view.Print({"log 1", "log 2"});
  s.value = 2;
  view.Draw(s, 0.1);
  view.Print({"log 3"});
  s.popupShown = false;  // a shorter view leaves nothing of the longer one behind
  s.value = 4;
  view.Draw(s, 0.2);
  // No Draw follows this Print, so Print itself has to leave the message and the bar below the new
  // line.
  view.Print({"log 4"});
  TerminalScreen screen;
  screen.Feed(tty.text());
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"log 1", "log 2", "log 3", "log 4", "unpacking",
                                                     "[##############################] unpacking 4/4 entries 100%"}));
}
