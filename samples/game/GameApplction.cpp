// The sample game module: its entry type reports what it was given, shows
// which build is running, installs its audio tool, arms one capture of the
// GUI camera and says at once that loading is finished.
#include <memory>
#include <string>

#include "engine/Assembly.h"
#include "engine/Log.h"
#include "engine/render/RenderTexture.h"
#include "game_support/InterceptGamePass.h"
#include "game_support/QZFMODTool.h"
#include "launcher/GameStartUIPanel.h"
#include "launcher/IGameStart.h"

#ifndef TEVRIN_MONO_BUILD
#define TEVRIN_MONO_BUILD 1
#endif
#define TEVRIN_STR2(x) #x
#define TEVRIN_STR(x) TEVRIN_STR2(x)

namespace {

// The game's audio tool: this sample has no audio engine and logs each event.
class LoggingAudioTool : public IFMODTool {
 public:
  void FireEvent(const std::string& EventName) override { engine::Log::Info("FMOD event " + EventName); }
};

}  // namespace

class GameApplction : public engine::Object, public IGameStart {
 public:
  void StartGame(::LoadType loadType, std::string h5Url, std::shared_ptr<GameStartUIPanel> panel,
                 std::function<void()> loadFinish) override {
    engine::Log::Info("GameApplction.StartGame LoadType=" + std::to_string(static_cast<int>(loadType)) +
                      " h5Url=\"" + h5Url + "\" panel=" + (panel ? "set" : "none"));
    if (panel) panel->SetMassge("Tevrin.Mono build " TEVRIN_STR(TEVRIN_MONO_BUILD) " running");
    ThirdParty::FMOD::QZFMODTool::Instance()->iFMODTool = std::make_shared<LoggingAudioTool>();
    ThirdParty::FMOD::QZFMODTool::Instance()->iFMODTool->FireEvent("event:/UI/EnterGame");
    CaptureGuiCamera();
    if (loadFinish) loadFinish();
  }

 private:
  // Arms one capture of the GUI camera; its finish checks that a copy reached the target.
  static void CaptureGuiCamera() {
    auto target = std::make_shared<engine::render::RenderTexture>(16, 16);
    auto copies = std::make_shared<int>(0);
    Tevrin::Mono::Test::InterceptGamePass::SetRenderTexture(
        target,
        [target, copies] {
          // The camera's background is opaque; the fresh target is not.
          if (target->GetPixel(0, 0).a == 255)
            engine::Log::Info("GuiCamera captured: " + std::to_string(*copies) + " copy");
          else
            engine::Log::Error("GuiCamera capture finished without a copy");
        },
        [copies](auto&&...) { ++*copies; });
  }
};

GAMESTART_ASSEMBLY("Tevrin.Mono", "Tevrin.Mono, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null") {
  assembly.AddType<GameApplction>("GameApplction");
}
