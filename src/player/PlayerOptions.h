#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/Platform.h"

// The player's command line.
struct PlayerOptions {
  std::string package;  // packaged content folder
  std::string data;     // private data folder
  std::optional<std::string> assetUrl;
  std::optional<std::string> contentKey;  // content public key file; the package's own when unset
  std::string appVersion = "1.0.0";
  engine::SystemLanguage language = engine::SystemLanguage::Unknown;
  int width = 1080, height = 2400;
  float dpi = 0;
  std::optional<int> fps;     // frames per second; the application's target when unset
  std::optional<long> frames; // stop after this many frames
  bool verbose = false;
  bool yes = false;
  int retries = 5;  // OK answers --yes gives before it cancels
  bool help = false;

  // Throws std::invalid_argument with a message for the user.
  static PlayerOptions Parse(const std::vector<std::string>& args);
  // An address as given ("scheme://…"); anything else is a local folder, made absolute.
  static std::string AssetAddress(const std::string& value);
  static const char* Usage();
  // $XDG_DATA_HOME/gamestart, else ~/.local/share/gamestart; empty when neither is known.
  static std::string DefaultDataFolder();
  // From LC_ALL, LC_MESSAGES or LANG: zh_CN/zh_SG simplified, zh_TW/zh_HK/zh_MO traditional.
  static engine::SystemLanguage LocaleLanguage();
};
