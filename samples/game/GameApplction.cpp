// The sample game module: its entry type reports what it was given, shows
// which build is running and says at once that loading is finished.
#include <string>

#include "engine/Assembly.h"
#include "engine/Log.h"
#include "launcher/GameStartUIPanel.h"
#include "launcher/IGameStart.h"

#ifndef TEVRIN_MONO_BUILD
#define TEVRIN_MONO_BUILD 1
#endif
#define TEVRIN_STR2(x) #x
#define TEVRIN_STR(x) TEVRIN_STR2(x)

class GameApplction : public engine::Object, public IGameStart {
 public:
  void StartGame(::LoadType loadType, std::string h5Url, std::shared_ptr<GameStartUIPanel> panel,
                 std::function<void()> loadFinish) override {
    engine::Log::Info("GameApplction.StartGame LoadType=" + std::to_string(static_cast<int>(loadType)) +
                      " h5Url=\"" + h5Url + "\" panel=" + (panel ? "set" : "none"));
    if (panel) panel->SetMassge("Tevrin.Mono build " TEVRIN_STR(TEVRIN_MONO_BUILD) " running");
    if (loadFinish) loadFinish();
  }
};

GAMESTART_ASSEMBLY("Tevrin.Mono", "Tevrin.Mono, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null") {
  assembly.AddType<GameApplction>("GameApplction");
}
