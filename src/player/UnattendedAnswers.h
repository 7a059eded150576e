#pragma once
#include <optional>

// Answers pop-up windows for --yes without a terminal: OK after a pause of frame time that
// doubles with each answer (1, 2, 4, 8 … s, at most a minute), and Cancel once `retries` OK
// answers are spent, so a run against a dead server ends by itself.
class UnattendedAnswers {
 public:
  static constexpr double kLongestPause = 60;

  explicit UnattendedAnswers(int retries) : retries_(retries) {}
  // Called once a frame; `now` is the frame time. True for OK, false for Cancel, none to wait.
  std::optional<bool> Poll(bool popupShown, double now);
  // The pause before the next OK answer.
  double pause() const;
  int answered() const { return answered_; }
  bool gaveUp() const { return gaveUp_; }

 private:
  int retries_;
  int answered_ = 0;
  bool gaveUp_ = false;
  std::optional<double> shownAt_;
};
