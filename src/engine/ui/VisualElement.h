#pragma once
#include <memory>
#include <string>
#include <vector>

// The retained-mode UI toolkit: elements form a tree under a root element.
namespace engine::ui {

class VisualElement {
 public:
  virtual ~VisualElement() = default;
  std::string name;
  void Add(std::shared_ptr<VisualElement> child) { children_.push_back(std::move(child)); }
  const std::vector<std::shared_ptr<VisualElement>>& children() const { return children_; }

 private:
  std::vector<std::shared_ptr<VisualElement>> children_;
};

class Label : public VisualElement {
 public:
  std::string text;
};

class ProgressBar : public VisualElement {
 public:
  float lowValue = 0;
  float highValue = 100;
  float value = 0;
  std::string title;
};

}  // namespace engine::ui
