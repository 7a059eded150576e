#include "launcher/UpdateServer.h"

#include <charconv>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "content_update/ContentSet.h"
#include "content_update/FileDownloadSystem.h"
#include "content_update/HotSyncContent.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/net/Url.h"
#include "launcher/DllFolder.h"
#include "launcher/UpdateCoordinator.h"
#include "launcher/UpdateScreen.h"

namespace fs = std::filesystem;
using ThirdParty::HotSyncContent;
using namespace ThirdParty::DownloadSystem;

namespace {

// The body of a download into memory, or the download's failure.
std::shared_ptr<const std::vector<std::uint8_t>> Body(const DownloadHander& handle, const std::string& what,
                                                      const std::string& url) {
  auto data = handle.Data();
  if (!data)
    throw UpdateScreen::Failed(UpdateCoordinator::kPopNetwork, what + " download", url, UpdateServer::ErrorOf(handle));
  return data;
}

std::int64_t TrustedVersion() {
  auto text = engine::PlayerPrefs::GetString(UpdateCoordinator::kTrustedVersionKey, "0");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    engine::Log::Warning("update: ignoring a damaged trusted content version: " + text);
    return 0;
  }
  return value;
}

std::string NameOf(const UpdateServer::Entry& e) { return e->fileName.value_or(""); }

}  // namespace

std::string UpdateServer::BaseUrl() {
  auto base = HotSyncContent::AssetURL;
  while (base.ends_with('/')) base.pop_back();
  return base + "/" + HotSyncContent::platform;
}

UpdateServer::Handle UpdateServer::Fetch(const std::string& url, std::int64_t bodyLimit, const std::string& localPath) {
  DownloadFileData request;
  request.remoteUrl = url;
  request.localPath = localPath;
  request.bodyLimit = bodyLimit;
  request.hashBody = !localPath.empty();
  return FileDownloadSystem::Instance()->DownloadFile(request);
}

std::string UpdateServer::ErrorOf(const DownloadHander& handle) {
  if (!handle.HttpRequestOperation) return "not started";
  const auto& request = handle.HttpRequestOperation->webRequest();
  if (request->result() == engine::net::WebRequestResult::Success) return {};
  return request->error().empty() ? "failed" : request->error();
}

std::optional<std::string> UpdateServer::ContentKey() {
  std::optional<std::string> key;
  try {
    key = ContentSet::PublicKey();
  } catch (const std::exception& e) {
    UpdateScreen::LogFailure("content key read", ContentSet::PublicKeyFile().string(), e.what());
    return std::nullopt;
  }
  if (!key) {
    auto line = "update: no content key: " + ContentSet::PublicKeyFile().string() + ": nothing downloaded is fetched or loaded";
    HotSyncContent::isOpenHotFix ? engine::Log::Error(line) : engine::Log::Info(line);
  }
  return key;
}

std::string UpdateServer::AcceptVersion(const DownloadHander& handle, const std::string& url) {
  auto data = Body(handle, "version.json", url);
  std::shared_ptr<versionInfo> info;
  try {
    info = std::make_shared<versionInfo>(nlohmann::json::parse(data->begin(), data->end()).get<versionInfo>());
  } catch (const nlohmann::json::exception& e) {
    throw ContentRejectedError(std::string("not a version record: ") + e.what());
  }
  if (!info->assetVersion) throw ContentRejectedError("version.json without \"assetVersion\"");
  auto number = ContentSet::AssetVersionNumber(*info->assetVersion);
  HotSyncContent::VersionInfo = info;
  HotSyncContent::Currversion = info->version;
  HotSyncContent::assetsVer = number;
  engine::Log::Info("update: content set " + *info->assetVersion + " on the server");
  return BaseUrl() + "/" + *info->assetVersion + "/Dll/";
}

UpdateServer::List UpdateServer::AcceptList(const std::string& key, const DownloadHander& list,
                                            const DownloadHander& signature, const std::string& dllUrl) {
  auto text = Body(list, "MD5List.json", dllUrl + "MD5List.json");
  auto sig = Body(signature, "MD5List.json.sig", dllUrl + "MD5List.json.sig");
  auto set = ContentSet::Read(key, *text, *sig, TrustedVersion());
  List accepted{set.contentVersion, {set.files.fileInfo->items().begin(), set.files.fileInfo->items().end()}};
  engine::Log::Info("update: accepted content version " + std::to_string(accepted.contentVersion) + " with " +
                    std::to_string(accepted.entries.size()) + " files");
  return accepted;
}

std::string UpdateServer::FileUrl(const std::string& dllUrl, const Entry& entry) {
  return dllUrl + engine::net::PercentEncodePath(NameOf(entry));
}

bool UpdateServer::AcceptFile(const Entry& e, const DownloadHander& handle, const std::string& dllUrl) {
  auto error = ErrorOf(handle);
  if (error.empty() && handle.bodySize() != static_cast<std::uint64_t>(e->size))
    error = "not of its listed size " + std::to_string(e->size);
  if (!error.empty()) {
    UpdateScreen::LogFailure("download", FileUrl(dllUrl, e), error);
    return false;
  }
  if (handle.bodyMD5() != e->md5.value_or("")) {
    engine::Log::Info("update: MD5 mismatch, not used: " + NameOf(e));
    UpdateScreen::LogFailure("MD5 check", FileUrl(dllUrl, e), "not its listed MD5 " + e->md5.value_or(""));
    return false;
  }
  try {
    DllFolder::PutInPlace(NameOf(e));
  } catch (const std::exception& ex) {
    UpdateScreen::LogFailure("move into place", (DllFolder::Root() / NameOf(e)).string(), ex.what());
    return false;
  }
  return true;
}
