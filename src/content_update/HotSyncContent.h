#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content_update/IDownloadUI.h"
#include "content_update/versionInfo.h"
#include "engine/Assembly.h"

namespace ThirdParty {

// Static configuration of the content pipeline: server address, switches,
// assembly lists and the path rules (private "Dll" copy first, then packaged).
// Main thread only; takes no lock.
class HotSyncContent : public engine::Object {
 public:
  HotSyncContent() = default;

  // The built-in development server; the player's --asset-url overrides it.
  static constexpr const char* kDefaultAssetURL = "http://127.0.0.1:8080/resource/010test";

  static inline std::string AssetURL = kDefaultAssetURL;
  static inline std::optional<std::string> Currversion;
  static inline bool isOpenHotFix = false;
  static inline bool isOpenDllStreamingLoad = false;
  static inline std::int32_t assetsVer = 0;
  static inline std::shared_ptr<DownloadSystem::versionInfo> VersionInfo;
  static inline std::int32_t loadType = 0;
  static inline std::string platform = "Android";
  static inline std::shared_ptr<DownloadSystem::IDownloadUI> DownloadUI;

  // The packaged-content folder, asked of the platform on every read.
  static std::string RootStreamingURL();
  // <private data>/Dll/, created (and logged) whenever it is missing.
  // Throws std::filesystem::filesystem_error when it cannot be created.
  static std::string AppHotfixResPath();
  // The private copy when a file is there, else the packaged path (not tested).
  static std::string GetResPath(const std::string& resourceName);
  // GetResPath as an address: unchanged when it has "://", else engine::net::PathToUrl of it
  // (percent-encoded, so a folder named with a space or "#" still reads).
  static std::string GetWebRequestPath(const std::string& resourceName);
  // A "Dll" file: the private copy when present, else packaged "/Dll/", as an address.
  static std::string GetDllWebRequestPath(const std::string& resourceName);
  // "1.02 MB/s" from 1024 KB/s up (divisor 1000), else "1023.99 KB/s".
  static std::string FormatSpeed(float kbPerSecond);

  // The same list object on every read.
  static const std::vector<std::string>& HotFixDll() { return m_hotFixDll; }
  static const std::vector<std::string>& AOTMetaAssemblyNames() { return m_aotMetaAssemblyNames; }

  // The platform's path combination: b alone when rooted or a is empty.
  static std::string Join(const std::string& a, const std::string& b);

 private:
  static inline std::optional<std::string> m_rootStreamingURL;
  // Entries after "Tevrin.Mono.dll" and the metadata names are this platform's
  // module files (shared objects named *.dll).
  static inline const std::vector<std::string> m_hotFixDll = {
      "init",
      "Tevrin.Proto.dll",
      "Tevrin.Core.dll",
      "Tevrin.GameData.dll",
      "Tevrin.CombatCore.dll",
      "Tevrin.UTool.dll",
      "Tevrin.Combat.dll",
      "Tevrin.Mono.dll",
      "Skeleton.Engine.dll",
      "Skeleton.Timeline.dll",
      "Game.Scripts.dll",
  };
  static inline const std::vector<std::string> m_aotMetaAssemblyNames = {
      "CoreLib.dll",       "System.dll",          "System.Core.dll",     "Skeleton.Runtime.dll",
      "Json.dll",          "Engine.Timeline.dll", "Engine.Core.dll",     "ThirdParty.dll",
  };
};

}  // namespace ThirdParty
