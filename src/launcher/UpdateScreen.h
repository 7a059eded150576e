#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ThirdParty::DownloadSystem {
class IDownloadUI;
}

// The loading screen as the update drives it. Without one (none on the start-up component)
// messages go to the log, bars nowhere, and every question is answered Cancel, since nobody
// can be asked. Main thread only.
class UpdateScreen {
 public:
  // What a failed stage shows on the pop-up: a state and a text, or a message of its own.
  struct Failure {
    int state;
    int textId;
    std::string message;  // empty: the text of textId
  };
  // The pop-up's answer once given: true for OK.
  using Answer = std::shared_ptr<std::optional<bool>>;

  // A failure in the words of its log line: "update: <what> failed: <where>: <error text>".
  struct Failed : std::runtime_error {
    Failed(int state, std::string subject, std::string address, const std::string& error)
        : std::runtime_error(error), state(state), subject(std::move(subject)), address(std::move(address)) {}
    int state;
    std::string subject, address;  // <what>, <where>
  };

  explicit UpdateScreen(std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui) : ui_(std::move(ui)) {}

  // The text of `id`; "#<id>" when the screen has none (logged as a warning).
  std::string Text(int id) const;
  void Show(const std::string& message) const;
  void Show(int id) const { Show(Text(id)); }
  // A message renewed every frame: not logged without a screen.
  void Progress(const std::string& message) const;
  void Bar(float maxValue, std::function<float()> value) const;
  void ClearBar() const;
  // Shows the pop-up; a window that cannot ask answers Cancel at once.
  Answer Ask(const Failure& failure) const;

  // Logs "update: <what> failed: <where>: <error>" at Error level.
  static void LogFailure(const std::string& what, const std::string& where, const std::string& error);

  // Runs one synchronous part of a stage; what it raises is logged and becomes the stage's
  // failure: Failed with its own words and state, a content rejection as the update's content
  // pop-up (its line says "<what> check"), anything else as `state` with `textId`.
  static std::optional<Failure> Try(int state, int textId, const std::string& what, const std::string& where,
                                    const std::function<void()>& part);

 private:
  std::shared_ptr<ThirdParty::DownloadSystem::IDownloadUI> ui_;
};

