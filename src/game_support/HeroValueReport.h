#pragma once
#include <memory>

#include "engine/ui/VisualElement.h"

namespace pv318Editor::CombatEditor {

// The elements of a combat editor's hero value report; filled by the editor code.
class HeroValueReport {
 public:
  std::shared_ptr<engine::ui::ProgressBar> progressBar;
  std::shared_ptr<engine::ui::Label> Label;
  std::shared_ptr<engine::ui::VisualElement> root;
};

}  // namespace pv318Editor::CombatEditor
