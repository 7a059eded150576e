// Small "Tevrin.Mono" modules for the hand-over's failure paths and the
// player's pop-up handling; the variant is chosen at compile time.
#include <functional>
#include <memory>
#include <string>

#include "engine/Assembly.h"
#include "engine/Platform.h"
#include "launcher/GameStartUIPanel.h"
#include "launcher/IGameStart.h"

#if defined(TEST_GAME_NOT_IGAMESTART)
class GameApplction : public engine::Object {};
#elif defined(TEST_GAME_NO_DEFAULT_CONSTRUCTOR)
class GameApplction : public engine::Object, public IGameStart {
 public:
  explicit GameApplction(int) {}
  void StartGame(::LoadType, std::string, std::shared_ptr<GameStartUIPanel>, std::function<void()>) override {}
};
#else
class GameApplction : public engine::Object, public IGameStart {
 public:
  void StartGame(::LoadType, std::string, [[maybe_unused]] std::shared_ptr<GameStartUIPanel> panel,
                 [[maybe_unused]] std::function<void()> loadFinish) override {
#if defined(TEST_GAME_POPUP)
    // OK finishes; Cancel leaves the quitting to the player.
    panel->ShowPopWindow(0, "continue?", [] {}, loadFinish);
#elif defined(TEST_GAME_NEVER_FINISHES)
    panel->SetMassge("still loading");
#endif
  }
};
#endif

#if defined(TEST_GAME_NO_TYPE)
class Other : public engine::Object {};
GAMESTART_ASSEMBLY("Tevrin.Mono", "Tevrin.Mono, Version=0.0.0.0") { assembly.AddType<Other>("Other"); }
#else
GAMESTART_ASSEMBLY("Tevrin.Mono", "Tevrin.Mono, Version=0.0.0.0") { assembly.AddType<GameApplction>("GameApplction"); }
#endif
