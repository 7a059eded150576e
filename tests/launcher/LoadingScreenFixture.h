/*
 * Builds the loading screen's object tree in a scene and returns shared pointers to the parts a
 * test wants to inspect. Build does its work between BeginLoad and EndLoad: it creates the objects
 * and components, then points the panel and the pop-up window at their widgets, then runs the
 * caller's hook. Since EndLoad comes last, the wiring is complete by then.
 */
#pragma once
#include <memory>
#include <string>

#include "engine/Scene.h"
#include "engine/ui/Widgets.h"
#include "launcher/GameStartUIPanel.h"
#include "launcher/LoadingPopupWindow.h"

// The loading screen as the sample scene lays it out: the panel on a root
// object with its widgets on child objects. Components added by `extra` (on
// the root, before the panel's creation step) come after the panel.
struct LoadingScreen {
  std::shared_ptr<engine::SceneObject> root;
  std::shared_ptr<GameStartUIPanel> panel;
  std::shared_ptr<engine::ui::Text> message, tip, popupMessage, okCaption, cancelCaption;
  std::shared_ptr<engine::ui::Slider> slider;
  std::shared_ptr<LoadingPopupWindow> window;
  std::shared_ptr<engine::ui::Button> ok, cancel;

  // A template parameter cannot be deduced from a default function argument, so its default names
  // a function pointer type, to which the captureless lambda converts.
  template <class Extra = void (*)(engine::SceneObject&)>
  static LoadingScreen Build(engine::Scene& scene, Extra extra = [](engine::SceneObject&) {}) {
    LoadingScreen s;
    scene.BeginLoad();
    s.root = scene.CreateObject("GameStart");
    s.panel = s.root->AddComponent<GameStartUIPanel>();
    s.message = scene.CreateObject("Message", s.root)->AddComponent<engine::ui::Text>();
    s.slider = scene.CreateObject("Slider", s.root)->AddComponent<engine::ui::Slider>();
    auto pop = scene.CreateObject("PopWindow", s.root);
    // Switched off before anything is added, so the window component and its children are created
    // under an inactive object.
    pop->SetActive(false);
    s.window = pop->AddComponent<LoadingPopupWindow>();
    s.tip = scene.CreateObject("Tip", pop)->AddComponent<engine::ui::Text>();
    s.popupMessage = scene.CreateObject("PopMessage", pop)->AddComponent<engine::ui::Text>();
    auto okObject = scene.CreateObject("Submit", pop);
    s.ok = okObject->AddComponent<engine::ui::Button>();
    s.okCaption = okObject->AddComponent<engine::ui::Text>();
    auto cancelObject = scene.CreateObject("Cancel", pop);
    s.cancel = cancelObject->AddComponent<engine::ui::Button>();
    s.cancelCaption = cancelObject->AddComponent<engine::ui::Text>();
    s.panel->massgeText = s.message;
    s.panel->loadSlider = s.slider;
    s.panel->LoadingPopupWindow = s.window;
    s.window->Text_Tip = s.tip;
    s.window->Text_Message = s.popupMessage;
    s.window->Btn_Submit = s.ok;
    s.window->Btn_Cancel = s.cancel;
    extra(*s.root);
    scene.EndLoad();
    return s;
  }
};
