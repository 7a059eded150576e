#include "content_update/HotSyncContent.h"

#include <cstdio>
#include <filesystem>

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/net/Url.h"

namespace ThirdParty {
namespace fs = std::filesystem;

namespace {
// An address (e.g. a "jar:file://" one) stays as it is; a folder path becomes one.
std::string AsAddress(std::string path) {
  if (path.find("://") != std::string::npos) return path;
  return engine::net::PathToUrl(path);
}
}  // namespace

std::string HotSyncContent::Join(const std::string& a, const std::string& b) {
  if (a.empty() || (!b.empty() && b.front() == '/')) return b;
  if (b.empty()) return a;
  return a.back() == '/' ? a + b : a + "/" + b;
}

std::string HotSyncContent::RootStreamingURL() {
  m_rootStreamingURL = engine::Application::streamingAssetsPath();
  return *m_rootStreamingURL;
}

std::string HotSyncContent::AppHotfixResPath() {
  std::string p = engine::Application::persistentDataPath() + "/Dll/";
  if (!fs::is_directory(p)) {
    engine::Log::Info("创建目录：" + p);
    fs::create_directories(p);
  }
  return p;
}

std::string HotSyncContent::GetResPath(const std::string& resourceName) {
  std::string candidate = Join(AppHotfixResPath(), resourceName);
  if (fs::is_regular_file(candidate)) return candidate;
  return Join(engine::Application::streamingAssetsPath(), resourceName);
}

std::string HotSyncContent::GetWebRequestPath(const std::string& resourceName) {
  return AsAddress(GetResPath(resourceName));
}

std::string HotSyncContent::GetDllWebRequestPath(const std::string& resourceName) {
  std::string candidate = Join(AppHotfixResPath(), resourceName);
  if (fs::is_regular_file(candidate)) return AsAddress(candidate);
  return AsAddress(Join(RootStreamingURL() + "/Dll/", resourceName));
}

std::string HotSyncContent::FormatSpeed(float kbPerSecond) {
  char buf[64];
  if (kbPerSecond >= 1024.0f)
    std::snprintf(buf, sizeof buf, "%.2f MB/s", static_cast<double>(kbPerSecond / 1000.0f));
  else
    std::snprintf(buf, sizeof buf, "%.2f KB/s", static_cast<double>(kbPerSecond));
  return buf;
}

}  // namespace ThirdParty
