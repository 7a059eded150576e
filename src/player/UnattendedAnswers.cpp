#include "player/UnattendedAnswers.h"

#include <algorithm>
#include <cmath>

double UnattendedAnswers::pause() const { return std::min(kLongestPause, std::ldexp(1.0, std::min(answered_, 16))); }

std::optional<bool> UnattendedAnswers::Poll(bool popupShown, double now) {
  if (!popupShown) {
    shownAt_.reset();
    return std::nullopt;
  }
  if (answered_ >= retries_) {
    gaveUp_ = true;
    return false;
  }
  if (!shownAt_) shownAt_ = now;
  if (now - *shownAt_ < pause()) return std::nullopt;
  ++answered_;
  shownAt_.reset();
  return true;
}
