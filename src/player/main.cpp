// The gamestart player: runs the first scene of a package in real time and
// draws its loading screen in the terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "content_update/ContentSet.h"
#include "content_update/HotSyncContent.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/SceneFile.h"
#include "engine/Time.h"
#include "engine/render/ScriptableRenderer.h"
#include "game_support/InterceptGameFaeture.h"
#include "launcher/GameStartUIPanel.h"
#include "player/KeyboardInput.h"
#include "player/LogRelay.h"
#include "player/PlayerOptions.h"
#include "player/TerminalView.h"
#include "player/UnattendedAnswers.h"

namespace {

constexpr int kExitFailed = 1, kExitUsage = 2, kExitFrames = 3, kExitCancelled = 4;
constexpr const char* kSceneFile = "scene.json";

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "gamestart: %s\n", message.c_str());
  return code;
}

// One line for the first error the scene recorded, if any.
std::optional<std::string> SceneError(const engine::Scene& scene) {
  if (scene.errors().empty()) return std::nullopt;
  return scene.errors().front();
}

class Player {
 public:
  Player(const PlayerOptions& options, engine::Scene& scene, LogRelay& relay, std::string logFile)
      : options_(options),
        scene_(scene),
        relay_(relay),
        logFile_(std::move(logFile)),
        view_(stdout, isatty(STDOUT_FILENO)),
        keyboardTerminal_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)),
        unattended_(options.retries) {
    // The renderer's settings: the capture feature the game code arms.
    renderer_.AddRendererFeature(std::make_shared<InterceptGameFaeture>());
  }

  int Run() {
    scene_.RunStarts();
    Draw();
    if (auto e = SceneError(scene_)) return End(kExitFailed, *e);

    using Clock = std::chrono::steady_clock;
    auto previous = Clock::now();
    auto next = previous;
    for (long frame = 0; !engine::Application::isQuitting(); ++frame) {
      if (options_.frames && frame >= *options_.frames)
        return End(kExitFrames, "stopped after " + std::to_string(frame) + " frames; the game has not finished");
      const auto period = std::chrono::duration<double>(1.0 / FrameRate());
      next += std::chrono::duration_cast<Clock::duration>(period);
      if (next < Clock::now()) next = Clock::now();  // fell behind: do not rush to catch up
      std::this_thread::sleep_until(next);

      AnswerPopup();
      if (engine::Application::isQuitting()) {
        Draw();
        break;
      }
      const auto now = Clock::now();
      scene_.Step(std::chrono::duration<float>(now - previous).count());
      renderer_.RenderScene(renderContext_, scene_);
      previous = now;
      Draw();
      if (auto e = SceneError(scene_)) return End(kExitFailed, *e);
    }
    keyboard_.reset();
    const int code = engine::Application::exitCode();
    if (code == kExitCancelled) {
      std::string cause = cause_ ? *cause_ : relay_.LastFailure().value_or("cancelled");
      return End(code, cause + "; see " + logFile_);
    }
    return End(code);
  }

  // Prints what the log queued since the last frame.
  void PrintLog() { view_.Print(relay_.Take()); }

 private:
  // The last progress and log lines first, then the line that says why the run ends.
  int End(int code, const std::optional<std::string>& failure = std::nullopt) {
    view_.Finish();
    PrintLog();
    return failure ? Fail(code, *failure) : code;
  }

  int FrameRate() const {
    if (options_.fps) return *options_.fps;
    int target = engine::Application::targetFrameRate();
    return target > 0 ? target : 60;
  }

  void Draw() {
    view_.Draw(view_.Read(GameStartUIPanel::Instance().get()), engine::Time::time());
    PrintLog();
  }

  // The pop-up window waits for an answer: a key on a terminal, else the command line's (Cancel,
  // or with --yes OK after a growing pause until the retries are spent). Cancel ends the run
  // non-zero.
  void AnswerPopup() {
    auto panel = GameStartUIPanel::Instance();
    auto window = panel ? panel->LoadingPopupWindow : nullptr;
    auto object = window ? window->gameObject() : nullptr;
    const bool shown = object && object->activeInHierarchy();
    std::optional<bool> ok;
    if (!keyboardTerminal_ && options_.yes) ok = unattended_.Poll(shown, engine::Time::time());
    if (!shown) {
      if (keyboard_) keyboard_->Disable();
      return;
    }
    if (keyboardTerminal_) {
      if (!keyboard_) keyboard_ = std::make_unique<KeyboardInput>();
      keyboard_->Enable();
      if (auto key = keyboard_->Poll()) {
        if (*key == 'o' || *key == 'O') ok = true;
        if (*key == 'c' || *key == 'C') ok = false;
      }
    } else if (!options_.yes) {
      ok = false;
    }
    if (!ok) return;
    if (!*ok) {
      // What the window is about: the update's last failure, else the window's own text.
      auto state = view_.Read(panel.get());
      cause_ = relay_.LastFailure().value_or("pop-up window " + state.title + " | " + state.popupMessage);
      if (unattended_.gaveUp())
        cause_ = "gave up after " + std::to_string(unattended_.answered()) +
                 (unattended_.answered() == 1 ? " retry: " : " retries: ") + *cause_;
    }
    auto button = *ok ? window->Btn_Submit : window->Btn_Cancel;
    engine::Log::Info(std::string("pop-up window answered ") + (*ok ? "OK" : "Cancel"));
    if (button) button->Click();
    if (!*ok && !engine::Application::isQuitting()) engine::Application::Quit(kExitCancelled);
  }

  const PlayerOptions& options_;
  engine::Scene& scene_;
  LogRelay& relay_;
  std::string logFile_;
  TerminalView view_;
  bool keyboardTerminal_;
  std::unique_ptr<KeyboardInput> keyboard_;
  UnattendedAnswers unattended_;
  std::optional<std::string> cause_;
  engine::render::ScriptableRenderer renderer_;
  engine::render::ScriptableRenderContext renderContext_;
};

}  // namespace

int main(int argc, char** argv) {
  PlayerOptions options;
  try {
    options = PlayerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "gamestart: %s\nTry 'gamestart --help'.\n", e.what());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(PlayerOptions::Usage(), stdout);
    return 0;
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path package = fs::absolute(options.package, ec);
  if (ec || !fs::is_directory(package)) return Fail(kExitUsage, "no package folder at " + options.package);
  const fs::path sceneFile = package / kSceneFile;
  if (!fs::is_regular_file(sceneFile)) return Fail(kExitUsage, "the package has no scene file: " + sceneFile.string());
  if (options.contentKey && !fs::is_regular_file(*options.contentKey))
    return Fail(kExitUsage, "no content key file at " + *options.contentKey);
  const fs::path data = fs::absolute(options.data, ec);
  if (ec || (fs::create_directories(data, ec), ec) || !fs::is_directory(data))
    return Fail(kExitFailed, "cannot use the data folder " + options.data + (ec ? ": " + ec.message() : ""));

  engine::Application::SetStreamingAssetsPath(package.string());
  engine::Application::SetPersistentDataPath(data.string());
  engine::Application::SetVersion(options.appVersion);
  engine::Application::SetSystemLanguage(options.language);
  engine::Screen::SetSize(options.width, options.height);
  engine::Screen::SetDpi(options.dpi);
  engine::Log::SetStderr(options.verbose);
  engine::Log::SetFile(data / "gamestart.log");
  if (options.assetUrl) ThirdParty::HotSyncContent::AssetURL = *options.assetUrl;
  if (options.contentKey) ContentSet::publicKeyPath = fs::absolute(*options.contentKey).string();
  engine::Log::Info("gamestart " + options.appVersion + ": package " + package.string() + ", data " + data.string());

  engine::Scene scene;
  try {
    engine::SceneFile::Load(scene, sceneFile);
  } catch (const engine::SceneFileError& e) {
    engine::Log::Error(e.what());
    return Fail(kExitUsage, e.what());
  }
  if (auto e = SceneError(scene)) return Fail(kExitFailed, *e);

  // With --verbose on a terminal, log lines are printed above the live view instead of through it.
  const bool relayAll = options.verbose && isatty(STDOUT_FILENO);
  LogRelay relay(relayAll);
  if (relayAll) engine::Log::SetStderr(false);
  Player player(options, scene, relay, (data / "gamestart.log").string());
  int code = player.Run();
  engine::Log::Info("gamestart exits with status " + std::to_string(code));
  player.PrintLog();
  return code;
}
