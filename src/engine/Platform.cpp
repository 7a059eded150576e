/*
 * Holds the process-wide screen, application and quality values in one Facts object that the
 * static methods read and write directly. A setter changes only the stored value; nothing here
 * calls the platform. The quit flag and exit code are atomic, while the other fields are plain and
 * take no lock, so a write to one must not overlap its use on another thread.
 */
#include "engine/Platform.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <utility>

namespace engine {
namespace {

struct Facts {
  int width = 1080, height = 2400;
  float dpi = 0;
  bool fullScreen = true;
  std::string version = "1.0.0";
  std::string streaming, persistent;
  int targetFrameRate = -1;
  SystemLanguage language = SystemLanguage::ChineseSimplified;
  int vSync = 1;
  std::atomic<bool> quitting{false};
  std::atomic<int> exitCode{0};
};
Facts& F() {
  static Facts f;
  return f;
}

// The index is the SystemLanguage number: "English" at 10, "Unknown" at 42. Keep order and count
// in step with the enum; a missing entry would leave a null pointer at the end for
// EqualsIgnoreCase to read.
constexpr std::array<const char*, 43> kLanguageNames = {
    "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech",
    "Danish", "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek",
    "Hebrew", "Hungarian", "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian",
    "Lithuanian", "Norwegian", "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian",
    "Slovak", "Slovenian", "Spanish", "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese",
    "ChineseSimplified", "ChineseTraditional", "Unknown"};

bool EqualsIgnoreCase(const std::string& a, const char* b) {
  std::string_view bv(b);
  // The size test comes first because std::equal reads as many characters of b as a has. The casts
  // keep negative chars within the range tolower accepts.
  return a.size() == bv.size() && std::equal(a.begin(), a.end(), bv.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Tries a number first: "40" gives ChineseSimplified, while "43" and "-1" fail at once. Text that
// is not wholly a number, such as "10x", goes on to the name search. On false, out is left as it
// was.
bool ParseSystemLanguage(const std::string& text, SystemLanguage& out) {
  int n = -1;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && p == text.data() + text.size()) {
    if (n < 0 || n >= static_cast<int>(kLanguageNames.size())) return false;
    out = static_cast<SystemLanguage>(n);
    return true;
  }
  for (size_t i = 0; i < kLanguageNames.size(); ++i)
    if (EqualsIgnoreCase(text, kLanguageNames[i])) {
      out = static_cast<SystemLanguage>(i);
      return true;
    }
  return false;
}

int Screen::width() { return F().width; }
int Screen::height() { return F().height; }
float Screen::dpi() { return F().dpi; }
bool Screen::fullScreen() { return F().fullScreen; }
void Screen::SetResolution(int width, int height, bool fullScreen) {
  F().width = width;
  F().height = height;
  F().fullScreen = fullScreen;
}
void Screen::SetSize(int width, int height) {
  F().width = width;
  F().height = height;
}
void Screen::SetDpi(float dpi) { F().dpi = dpi; }

std::string Application::version() { return F().version; }
std::string Application::streamingAssetsPath() { return F().streaming; }
std::string Application::persistentDataPath() { return F().persistent; }
int Application::targetFrameRate() { return F().targetFrameRate; }
void Application::setTargetFrameRate(int fps) { F().targetFrameRate = fps; }
SystemLanguage Application::systemLanguage() { return F().language; }
void Application::Quit(int exitCode) {
  // Code before flag, so a thread that sees isQuitting() true does not read the code from before
  // this call. A second Quit replaces the code.
  F().exitCode.store(exitCode);
  F().quitting.store(true);
}
bool Application::isQuitting() { return F().quitting.load(); }
int Application::exitCode() { return F().exitCode.load(); }
void Application::SetVersion(std::string version) { F().version = std::move(version); }
void Application::SetStreamingAssetsPath(std::string path) { F().streaming = std::move(path); }
void Application::SetPersistentDataPath(std::string path) { F().persistent = std::move(path); }
void Application::SetSystemLanguage(SystemLanguage language) { F().language = language; }
void Application::ResetQuit() {
  F().quitting.store(false);
  F().exitCode.store(0);
}

int QualitySettings::vSyncCount() { return F().vSync; }
void QualitySettings::setVSyncCount(int count) { F().vSync = count; }

void ResetPlatformFacts() {
  Facts& f = F();
  // A default-built Facts supplies the start-up values. They are copied one by one because the
  // atomics make Facts non-assignable, so a new field needs its own line here.
  const Facts start;
  f.width = start.width;
  f.height = start.height;
  f.dpi = start.dpi;
  f.fullScreen = start.fullScreen;
  f.version = start.version;
  f.streaming = start.streaming;
  f.persistent = start.persistent;
  f.targetFrameRate = start.targetFrameRate;
  f.language = start.language;
  f.vSync = start.vSync;
  Application::ResetQuit();
}

}  // namespace engine
