#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/GameStartUIPanel.h"

// Draws what the loading screen shows. On a terminal it redraws in place;
// otherwise it writes one line per change, progress at most once a second.
class TerminalView {
 public:
  // Which work the bar follows, told by the message shown beside it.
  enum class Bar { Other, CheckingFiles, Downloading, Unpacking };
  struct State {
    std::string message;
    bool barShown = false;
    float value = 0, maxValue = 0;
    Bar bar = Bar::Other;
    bool popupShown = false;
    std::string title, popupMessage, okCaption, cancelCaption;
    bool operator==(const State&) const = default;
  };

  // Lines of Print go to `err`; on a terminal they are written above the live view.
  TerminalView(std::FILE* out, bool terminal, std::FILE* err = stderr) : out_(out), err_(err), terminal_(terminal) {}
  State Read(const GameStartUIPanel* panel);
  // `now` is the frame time in seconds; it paces the progress lines without a terminal.
  void Draw(const State& state, double now);
  void Print(const std::vector<std::string>& lines);
  // Writes the progress line the pacing held back, so the last value is always shown.
  void Finish();

  // "downloading 448.0 KiB/19.8 MiB 2%", "checking files 3/40 7%".
  static std::string Progress(const State& state);
  // 512 B, 448.0 KiB, 19.8 MiB, 2.1 GiB.
  static std::string Bytes(double bytes);

 private:
  std::vector<std::string> Lines(const State& s) const;
  void Redraw(const State& s);
  void WriteChanges(const State& from, const State& to);
  bool Paced(const State& from, const State& to) const;

  std::FILE* out_;
  std::FILE* err_;
  bool terminal_;
  bool drawn_ = false;
  State last_;
  size_t lastLines_ = 0;
  // Without a terminal: the state as written, when progress was last written, and whether
  // `last_` is newer than what was written.
  State written_;
  double progressAt_ = 0;
  bool pending_ = false;
  // The texts that name the bars, read once from the panel's table.
  const void* textsOf_ = nullptr;
  std::string checkingText_, downloadPrefix_, downloadSeparator_, unpackingText_;
  // The file total of a download message ("… {0}/{1}"), if the message is one.
  std::optional<long long> DownloadTotal(const std::string& message) const;
};
