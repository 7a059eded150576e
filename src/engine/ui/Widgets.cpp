#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void Slider::setValue(float v) {
  if (std::isnan(v)) v = minValue;
  value_ = std::clamp(v, minValue, std::max(minValue, maxValue_));
}

void Slider::setMaxValue(float m) {
  maxValue_ = m;
  value_ = std::clamp(value_, minValue, std::max(minValue, maxValue_));
}

void Button::Click() {
  auto owner = gameObject();
  if (owner && !owner->activeInHierarchy()) return;
  // A listener may change the list (e.g. refill a window): run a copy.
  auto copy = listeners_;
  for (auto& l : copy) l();
}

}  // namespace engine::ui
