#include "player/PlayerOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "engine/net/Url.h"

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

template <class T>
T Number(const std::string& option, const std::string& text, T min, T max) {
  T value{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size() || !(value >= min && value <= max))
  {
    std::ostringstream m;
    m << option << " takes a number from " << min << " to " << max << ", not \"" << text << "\"";
    throw std::invalid_argument(m.str());
  }
  return value;
}

}  // namespace

const char* PlayerOptions::Usage() {
  return "usage: gamestart [options]\n"
         "  --package DIR       packaged content (default: the sample package of the build)\n"
         "  --data DIR          private data folder (default: $XDG_DATA_HOME/gamestart or\n"
         "                      ~/.local/share/gamestart)\n"
         "  --asset-url URL     resource server base address, or a local folder (default:\n"
         "                      the content set published into the build folder)\n"
         "  --content-key FILE  public key that content lists must be signed with\n"
         "                      (default: content_public_key.pem of the package)\n"
         "  --app-version V     application version (default 1.0.0)\n"
         "  --language NAME|N   system language by name or number (default: from the locale):\n"
         "                      Afrikaans Arabic Basque Belarusian Bulgarian Catalan Chinese\n"
         "                      Czech Danish Dutch English Estonian Faroese Finnish French\n"
         "                      German Greek Hebrew Hungarian Icelandic Indonesian Italian\n"
         "                      Japanese Korean Latvian Lithuanian Norwegian Polish Portuguese\n"
         "                      Romanian Russian SerboCroatian Slovak Slovenian Spanish Swedish\n"
         "                      Thai Turkish Ukrainian Vietnamese ChineseSimplified\n"
         "                      ChineseTraditional Unknown (numbered 0 to 42 in this order);\n"
         "                      Chinese and ChineseSimplified show the simplified texts,\n"
         "                      every other language the traditional ones\n"
         "  --screen WxH        screen size in pixels (default 1080x2400)\n"
         "  --dpi N             display density (default 0: none reported)\n"
         "  --fps N             frames per second (default: the application's target)\n"
         "  --frames N          stop after N frames (exit status 3 if the game has not finished)\n"
         "  --verbose           log lines to stderr as well as to the log file\n"
         "  --yes               answer OK to pop-up windows when there is no terminal, after\n"
         "                      a pause of 1, 2, 4 ... seconds (at most 60)\n"
         "  --retries N         OK answers --yes gives before it answers Cancel (default 5)\n"
         "  --help              this text\n"
         "exit status: 0 the game finished loading, 1 start-up failed, 2 bad options or scene file,\n"
         "             3 stopped by --frames, 4 a pop-up window was cancelled (the cause on stderr)\n";
}

std::string PlayerOptions::DefaultDataFolder() {
  // Relative XDG paths are to be ignored.
  if (const char* xdg = Env("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/gamestart";
  if (const char* home = Env("HOME")) return std::string(home) + "/.local/share/gamestart";
  return {};
}

engine::SystemLanguage PlayerOptions::LocaleLanguage() {
  const char* locale = Env("LC_ALL");
  if (!locale) locale = Env("LC_MESSAGES");
  if (!locale) locale = Env("LANG");
  const std::string l = locale ? locale : "";
  using L = engine::SystemLanguage;
  if (l.starts_with("zh_TW") || l.starts_with("zh_HK") || l.starts_with("zh_MO")) return L::ChineseTraditional;
  if (l.starts_with("zh_CN") || l.starts_with("zh_SG")) return L::ChineseSimplified;
  if (l.starts_with("zh")) return L::Chinese;
  if (l.starts_with("en")) return L::English;
  return L::Unknown;
}

std::string PlayerOptions::AssetAddress(const std::string& value) {
  if (value.find("://") != std::string::npos) return value;
  std::error_code ec;
  std::string path = std::filesystem::absolute(value, ec).lexically_normal().string();
  if (ec) throw std::invalid_argument("--asset-url: cannot tell where the folder \"" + value + "\" is: " + ec.message());
  // The update appends "/Android/…" itself.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return engine::net::PathToUrl(path);
}

PlayerOptions PlayerOptions::Parse(const std::vector<std::string>& args) {
  PlayerOptions o;
#ifdef GAMESTART_DEFAULT_PACKAGE
  o.package = GAMESTART_DEFAULT_PACKAGE;
#endif
#ifdef GAMESTART_DEFAULT_ASSET_URL
  o.assetUrl = GAMESTART_DEFAULT_ASSET_URL;
#endif
  o.data = DefaultDataFolder();
  o.language = LocaleLanguage();

  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
    }
    auto flag = [&] {
      if (inlineValue) throw std::invalid_argument(arg + " takes no value");
    };
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    auto nonEmpty = [&]() {
      std::string v = value();
      if (v.empty()) throw std::invalid_argument(arg + " needs a non-empty value");
      return v;
    };

    if (arg == "--help" || arg == "-h") flag(), o.help = true;
    else if (arg == "--verbose") flag(), o.verbose = true;
    else if (arg == "--yes") flag(), o.yes = true;
    else if (arg == "--package") o.package = nonEmpty();
    else if (arg == "--data") o.data = nonEmpty();
    else if (arg == "--asset-url") o.assetUrl = AssetAddress(nonEmpty());
    else if (arg == "--content-key") o.contentKey = nonEmpty();
    else if (arg == "--app-version") o.appVersion = nonEmpty();
    else if (arg == "--language") {
      std::string v = value();
      if (!engine::ParseSystemLanguage(v, o.language))
        throw std::invalid_argument("--language: unknown language \"" + v + "\"");
    } else if (arg == "--screen") {
      std::string v = value();
      auto x = v.find('x');
      if (x == std::string::npos) throw std::invalid_argument("--screen takes WIDTHxHEIGHT, not \"" + v + "\"");
      o.width = Number<int>("--screen width", v.substr(0, x), 1, 100000);
      o.height = Number<int>("--screen height", v.substr(x + 1), 1, 100000);
    } else if (arg == "--dpi") {
      o.dpi = Number<float>("--dpi", value(), 0.0f, 10000.0f);
    } else if (arg == "--fps") {
      o.fps = Number<int>("--fps", value(), 1, 1000);
    } else if (arg == "--retries") {
      o.retries = Number<int>("--retries", value(), 0, 1000);
    } else if (arg == "--frames") {
      o.frames = Number<long>("--frames", value(), 1, 1000000000L);
    } else {
      throw std::invalid_argument("unknown option \"" + args[i] + "\"");
    }
  }
  if (!o.help && o.data.empty()) throw std::invalid_argument("no data folder known (HOME is not set): give --data DIR");
  if (!o.help && o.package.empty()) throw std::invalid_argument("no package folder: give --package DIR");
  return o;
}
