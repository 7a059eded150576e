#include "launcher/DllFolder.h"

#include <set>

#include "content_update/HotSyncContent.h"
#include "engine/Assembly.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "launcher/UpdateScreen.h"

namespace fs = std::filesystem;
namespace files = engine::files;

namespace {

constexpr const char* kStaging = "DllDownload";

fs::path DataFolder() { return engine::Application::persistentDataPath(); }

void Remove(const fs::path& path, const char* why) {
  if (files::RemoveNoFollow(path)) engine::Log::Info("update: removed " + path.string() + " (" + why + ")");
}

// Removes, as a link, the first link on the way from `root` down to `root / name`, the file
// itself included.
void RemoveLinkOnTheWay(const fs::path& root, const std::string& name) {
  fs::path at = root;
  std::error_code ec;
  for (const auto& part : fs::path(name)) {
    at /= part;
    if (files::IsLink(at)) {
      files::RemoveNoFollow(at);
      engine::Log::Warning("update: removed " + at.string() + " (a link in place of our own file or folder)");
      return;
    }
    if (!fs::exists(fs::symlink_status(at, ec))) return;
  }
}

}  // namespace

fs::path DllFolder::Root() { return DataFolder() / "Dll"; }
fs::path DllFolder::Staging() { return DataFolder() / kStaging; }
fs::path DllFolder::Packaged() { return fs::path(engine::Application::streamingAssetsPath()) / "Dll"; }

void DllFolder::PrepareCheck(const std::vector<std::string>& listed) {
  files::EnsureRealFolder(DataFolder(), "Dll");
  DropStaging();
  for (const auto& name : listed) RemoveLinkOnTheWay(Root(), name);
  const std::set<std::string> names(listed.begin(), listed.end());
  for (const auto& name : ThirdParty::HotSyncContent::HotFixDll())
    if (!names.count(name)) Remove(Root() / name, "not in the content list");
}

bool DllFolder::HasCopy(const std::string& name) {
  return files::IsRealFileUnder(DataFolder(), fs::path("Dll") / name);
}

bool DllFolder::HasPackaged(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(Packaged() / name, ec);
}

void DllFolder::RemoveCopy(const std::string& name) { Remove(Root() / name, "failed its MD5 check"); }

void DllFolder::PrepareStaging(const std::vector<std::string>& names) {
  Remove(Staging(), "unverified download");
  files::EnsureRealFolder(DataFolder(), kStaging);
  for (const auto& name : names) files::EnsureRealFolder(DataFolder(), kStaging / fs::path(name).parent_path());
}

void DllFolder::PutInPlace(const std::string& name) {
  const fs::path relative(name);
  files::EnsureRealFolder(DataFolder(), fs::path("Dll") / relative.parent_path());
  RemoveLinkOnTheWay(Root(), name);
  fs::rename(Staging() / relative, Root() / relative);
}

void DllFolder::DropStaging() { Remove(Staging(), "unverified download"); }

std::optional<fs::path> DllFolder::ModulePath(const std::string& name, bool privateFirst) {
  if (privateFirst && HasCopy(name)) return Root() / name;
  if (HasPackaged(name)) return Packaged() / name;
  return std::nullopt;
}

void DllFolder::LoadModules(bool privateFirst) {
  for (const auto& name : ThirdParty::HotSyncContent::HotFixDll()) {
    auto path = ModulePath(name, privateFirst);
    if (!path) continue;
    try {
      auto assembly = engine::Assembly::LoadFile(path->string());
      engine::Log::Info("update: loaded " + assembly->FullName() + " from " + path->string());
    } catch (const std::exception& e) {
      UpdateScreen::LogFailure("module load", path->string(), e.what());
    }
  }
}
