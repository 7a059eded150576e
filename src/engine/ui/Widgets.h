#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.h"

// The retained UI model: widgets are components on scene objects, so showing
// and hiding one is its object's active flag.
namespace engine::ui {

class Text : public Component {
 public:
  std::string text;
};

// A bar with a float value and maximum; the value is kept within [minValue, maxValue].
class Slider : public Component {
 public:
  float minValue = 0;
  float value() const { return value_; }
  void setValue(float v);
  float maxValue() const { return maxValue_; }
  void setMaxValue(float m);

 private:
  float value_ = 0;
  float maxValue_ = 1;
};

class Button : public Component {
 public:
  using Listener = std::function<void()>;
  void AddListener(Listener l) { listeners_.push_back(std::move(l)); }
  void RemoveAllListeners() { listeners_.clear(); }
  // A click: runs the listeners in order when the button's object is active.
  void Click();
  size_t listenerCount() const { return listeners_.size(); }

 private:
  std::vector<Listener> listeners_;
};

// A picture by name (the player shows the name).
struct Sprite {
  std::string name;
};

class Image : public Component {
 public:
  std::shared_ptr<Sprite> sprite;
};

}  // namespace engine::ui
