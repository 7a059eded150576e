#pragma once
#include <string>

namespace engine {

// System languages, numbered as the platform numbers them.
enum class SystemLanguage : int {
  Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6,
  Czech = 7, Danish = 8, Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13,
  French = 14, German = 15, Greek = 16, Hebrew = 17, Hungarian = 18, Icelandic = 19,
  Indonesian = 20, Italian = 21, Japanese = 22, Korean = 23, Latvian = 24, Lithuanian = 25,
  Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29, Russian = 30, SerboCroatian = 31,
  Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36, Turkish = 37,
  Ukrainian = 38, Vietnamese = 39, ChineseSimplified = 40, ChineseTraditional = 41, Unknown = 42,
};
// Parses a language name ("ChineseSimplified", case-insensitive) or its number; false if neither.
bool ParseSystemLanguage(const std::string& text, SystemLanguage& out);

// Screen facts. The platform (player or test) sets them; the system reads and requests.
class Screen {
 public:
  static int width();
  static int height();
  static float dpi();  // 0 when the platform reports none
  static bool fullScreen();
  // A request for a new resolution; the platform applies it at once here.
  static void SetResolution(int width, int height, bool fullScreen);

  // Platform side.
  static void SetSize(int width, int height);
  static void SetDpi(float dpi);
};

class Application {
 public:
  static std::string version();
  static std::string streamingAssetsPath();  // packaged-content folder
  static std::string persistentDataPath();   // private data folder
  static int targetFrameRate();
  static void setTargetFrameRate(int fps);
  static SystemLanguage systemLanguage();
  // Asks the application to end after this frame with the given exit status.
  static void Quit(int exitCode = 0);
  static bool isQuitting();
  static int exitCode();

  // Platform side.
  static void SetVersion(std::string version);
  static void SetStreamingAssetsPath(std::string path);
  static void SetPersistentDataPath(std::string path);
  static void SetSystemLanguage(SystemLanguage language);
  static void ResetQuit();
};

class QualitySettings {
 public:
  static int vSyncCount();
  static void setVSyncCount(int count);
};

// Every fact of Screen, Application and QualitySettings back to its start-up value,
// the quit request withdrawn (tests; see engine::ResetProcessStateForTests).
void ResetPlatformFacts();

// A named set of shader variants. Nothing is compiled here; warming up records that it happened.
class ShaderVariantCollection {
 public:
  explicit ShaderVariantCollection(std::string name = {}) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void WarmUp() { warmedUp_ = true; }
  bool isWarmedUp() const { return warmedUp_; }

 private:
  std::string name_;
  bool warmedUp_ = false;
};

}  // namespace engine
