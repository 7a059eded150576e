/*
 * Handles both ends of a signed content set: checking a list that was received, and building a new
 * set from a source folder. Read verifies the signature over the raw bytes before ReadList parses
 * them, and only then compares the content version. Publish sends its own list through ReadList
 * too, so writer and reader share one set of rules, and it writes version.json last, when the
 * folder that file names is in place. PublishedContentVersion follows version.json back to the
 * list. The state shared between calls is publicKeyPath.
 */
#include "content_update/ContentSet.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "content_update/versionInfo.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "engine/Files.h"
#include "engine/Platform.h"
#include "engine/Signature.h"

namespace fs = std::filesystem;
using hirdParty::DownloadSystem::AssetMD5Info;
using hirdParty::DownloadSystem::MD5FileInfo;
using hirdParty::DownloadSystem::MD5FileList;

// Read afresh by each PublicKeyFile call, so a change takes effect at the next lookup.
std::string ContentSet::publicKeyPath;

fs::path ContentSet::PublicKeyFile() {
  return publicKeyPath.empty() ? fs::path(engine::Application::streamingAssetsPath()) / kDefaultKeyFile
                               : fs::path(publicKeyPath);
}

std::optional<std::string> ContentSet::PublicKey() {
  const auto path = PublicKeyFile();
  std::error_code ec;
  // The error_code overload answers false for a missing path instead of throwing, so an absent key
  // becomes nullopt, and so does a folder in its place.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  try {
    return engine::files::ReadFile(path);
  } catch (const engine::FileError& e) {
    throw engine::FileError(std::string("cannot read the content key: ") + e.what());
  }
}

// The tests run on the whole relative name, folders included, and the first match gives the
// reason. The empty test must stay first, because front() needs a character. ".." is refused
// anywhere, so "a..b" fails as well as "../b". The case-sensitive "MD5" test also keeps a source
// file from taking the name of the list or its signature.
std::string ContentSet::UnsafeNameReason(std::string_view name) {
  if (name.empty()) return "empty file name";
  if (name.front() == '/') return "absolute file name";
  if (name.find("..") != std::string_view::npos) return "file name with \"..\"";
  if (name.find('\\') != std::string_view::npos) return "file name with a backslash";
  if (name.find('\0') != std::string_view::npos) return "file name with a NUL";
  // The check pool skips such names, so they could never be verified.
  if (name.find("MD5") != std::string_view::npos) return "file name with \"MD5\"";
  return {};
}

namespace {

// Absent text fails as well. Upper-case digits are refused, so a digest has a single accepted
// spelling.
bool IsLowerHexDigest(const std::optional<std::string>& text) {
  if (!text || text->size() != 32) return false;
  return std::all_of(text->begin(), text->end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Passed to AssetMD5Info::FromJson as the check of an entry; the index is not used. The name is
// tested first because the later messages quote it.
void CheckEntry(const MD5FileInfo& entry, std::size_t) {
  if (!entry.fileName) throw ContentRejectedError("MD5 list entry without a \"fileName\"");
  const auto& name = *entry.fileName;
  if (auto reason = ContentSet::UnsafeNameReason(name); !reason.empty())
    throw ContentRejectedError("MD5 list rejected: " + reason + ": " + name);
  if (!IsLowerHexDigest(entry.md5))
    throw ContentRejectedError("MD5 list entry without a lower-case MD5 digest: " + name);
  if (entry.size < 1) throw ContentRejectedError("MD5 list entry without a size of at least 1 byte: " + name);
}

}  // namespace

ContentSet::List ContentSet::ReadList(std::string_view listText) {
  AssetMD5Info::Reading reading;
  reading.checkEntry = CheckEntry;
  List list;
  try {
    list.files = AssetMD5Info::FromJson(listText, &reading);
  } catch (const engine::FormatError& e) {
    // Turned into the rejection type, so a caller handles malformed text and refused entries in
    // the same way.
    throw ContentRejectedError(e.what());
  }
  // The version comes back through the Reading, beside the file list, and is optional there: a
  // list that lacks it is refused rather than read as version 0.
  if (!reading.contentVersion) throw ContentRejectedError("MD5 list without an integer \"contentVersion\"");
  if (!list.files.fileInfo) throw ContentRejectedError("MD5 list without a \"fileInfo\" array");
  list.contentVersion = *reading.contentVersion;
  return list;
}

ContentSet::List ContentSet::Read(const std::string& publicKeyPem, std::span<const std::uint8_t> listText,
                                  std::span<const std::uint8_t> signature, std::int64_t lastTrustedVersion) {
  bool valid = false;
  try {
    valid = engine::Signature::Verify(publicKeyPem, listText, signature);
  } catch (const engine::FormatError& e) {
    // A FormatError raised during verification counts as a rejection, just as a signature that
    // does not match.
    throw ContentRejectedError(std::string("MD5 list not checked: ") + e.what());
  }
  if (!valid) throw ContentRejectedError("MD5 list rejected: bad signature");

  // A view of the very bytes that were verified, so what is parsed cannot differ from what was
  // signed.
  auto list = ReadList({reinterpret_cast<const char*>(listText.data()), listText.size()});
  // An equal version passes, so the current set can be read again: with 7 trusted, a list at 7 is
  // accepted and one at 6 is refused.
  if (list.contentVersion < lastTrustedVersion)
    throw ContentRejectedError("MD5 list rejected: content version " + std::to_string(list.contentVersion) +
                               " is older than the trusted " + std::to_string(lastTrustedVersion));
  list.files.Deduplication();
  list.files.Sort();
  return list;
}

std::int32_t ContentSet::AssetVersionNumber(const std::string& assetVersion) {
  std::int32_t value = 0;
  auto end = assetVersion.data() + assetVersion.size();
  // from_chars alone would accept a minus sign, so "-5" has to be caught here. Leading zeros pass:
  // "007" gives 7.
  bool digitsOnly = !assetVersion.empty() && assetVersion.find_first_not_of("0123456789") == std::string::npos;
  auto [ptr, ec] = std::from_chars(assetVersion.data(), end, value);
  // Digits can still overflow: "2147483648" is one above the 32-bit maximum, and ec reports it.
  if (!digitsOnly || ec != std::errc() || ptr != end)
    throw ContentRejectedError("version.json: \"assetVersion\" is not a decimal number: " + assetVersion);
  return value;
}

namespace {

// A file to publish: the name relative to the source folder, as it goes into the list, and the
// path its content is read from.
struct SourceFile {
  std::string name;
  fs::path path;
};

// Gathers the whole source before anything is written, so one unsuitable file stops the release
// while the output folder is still unchanged.
std::vector<SourceFile> CollectFiles(const fs::path& source) {
  std::error_code ec;
  if (!fs::is_directory(source, ec)) throw engine::FileError(source.string() + " is not a folder");
  std::vector<SourceFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    // The generic form separates folders with forward slashes, which the backslash test below
    // relies on.
    auto name = fs::relative(entry.path(), source).generic_string();
    // The walk does not enter a linked folder: its files would silently be left out.
    if (entry.is_symlink() && entry.is_directory())
      throw engine::FileError("cannot publish the linked folder " + name);
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) throw engine::FileError("not a regular file: " + entry.path().string());
    if (auto reason = ContentSet::UnsafeNameReason(name); !reason.empty())
      throw engine::FileError("cannot publish " + name + ": " + reason);
    // ReadList demands a size of at least 1, so an empty file would make the finished list
    // unreadable.
    if (entry.file_size() == 0) throw engine::FileError("cannot publish the empty file " + name);
    files.push_back({name, entry.path()});
  }
  // A directory walk has no fixed order; sorting by name makes the list come out the same for the
  // same files.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return files;
}

// Copies through an atomic file, so a failed copy leaves nothing at `to`. Returns the bytes copied.
std::int64_t CopyFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw engine::FileError("cannot read " + from.string());
  engine::files::AtomicFile out(to, engine::files::Durability::Durable, {}, 0644);
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and sets the fail state, but its bytes are written before
  // the loop tests the stream. A file of 100000 bytes goes out as 65536 and then 34464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.Write(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets eof and fail but not bad, so this singles out a real read error. It has
  // to come before Commit, which would put a truncated copy in place.
  if (in.bad()) throw engine::FileError("cannot read " + from.string());
  out.Commit();
  return static_cast<std::int64_t>(out.written());
}

// The name is joined to the output path as one segment, so separators and the two dot names are
// out. Dots inside a name are fine here, as in "a..b".
bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::size_t ContentSet::Publish(const Release& release) {
  if (!IsPlainFolderName(release.platform))
    throw engine::FormatError("the platform must be one plain folder name: " + release.platform);
  // A minus sign in the folder name would fail the digits-only test of AssetVersionNumber when
  // version.json is read back.
  if (release.assetVersion < 0) throw engine::FormatError("the asset version must not be negative");
  // A key that cannot sign fails here, before anything is copied.
  engine::Signature::Sign(release.privateKeyPem, {});
  auto files = CollectFiles(release.source);

  const auto assetVersion = std::to_string(release.assetVersion);
  const fs::path platformDir = release.out / release.platform;
  const fs::path versionDir = platformDir / assetVersion;
  // symlink_status does not follow links, so even a dangling link at this path counts as a
  // published version.
  if (fs::exists(fs::symlink_status(versionDir)))
    throw engine::FileError("asset version " + assetVersion + " is published already: " + versionDir.string());

  // Built in a scratch folder and renamed into place, so a server never serves half a set.
  fs::create_directories(platformDir);
  // Placed beside its destination so that the rename stays within one folder. The process id keeps
  // two publishers apart, as in ".12.publishing-4321"; a leftover under the same name is removed
  // first.
  const fs::path scratch = platformDir / ("." + assetVersion + ".publishing-" + std::to_string(::getpid()));
  engine::files::RemoveNoFollow(scratch);
  try {
    const fs::path modules = scratch / kModuleFolder;
    fs::create_directories(modules);
    auto entries = std::make_shared<MD5FileList>();
    for (const auto& f : files) {
      const fs::path target = modules / f.name;
      fs::create_directories(target.parent_path());
      auto entry = std::make_shared<MD5FileInfo>();
      entry->fileName = f.name;
      entry->size = CopyFile(f.path, target);
      // The digest of the copy: the list describes what is served, even if the source changed.
      entry->md5 = engine::Digest::Md5FileHex(target);
      // Tested again after the copy, because the source may have been emptied since CollectFiles
      // looked at it.
      if (entry->size < 1) throw engine::FileError("cannot publish the empty file " + f.name);
      entries->items().push_back(std::move(entry));
    }
    auto listText = AssetMD5Info(entries).ToJson(release.contentVersion);
    ReadList(listText);  // a set its clients would refuse is never published
    // Signs the same string that is written below. Formatting the JSON again in between could
    // change a byte and break the signature.
    auto signature = engine::Signature::Sign(release.privateKeyPem, engine::Signature::Bytes(listText));
    engine::files::WriteFileAtomically(modules / kListFile, listText, engine::files::Durability::Durable, 0644);
    engine::files::WriteFileAtomically(modules / kSignatureFile,
                                       std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
                                       engine::files::Durability::Durable, 0644);
    engine::files::SyncFolder(scratch);
    // If another publisher has created this version since the test above, the rename fails because
    // that folder is not empty, and the scratch folder is cleaned up.
    fs::rename(scratch, versionDir);
    engine::files::SyncFolder(platformDir);
  } catch (...) {
    // A failed cleanup is ignored so that the caller receives the original exception.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    throw;
  }

  // Written only after the rename, so until then version.json goes on naming the previous set. The
  // content version travels as text in buildVersion, but PublishedContentVersion takes it from the
  // list.
  ThirdParty::DownloadSystem::versionInfo version;
  version.version = assetVersion;
  version.buildVersion = std::to_string(release.contentVersion);
  version.assetVersion = assetVersion;
  version.apkVersion = "";
  version.isHotFix = true;
  version.isShowProgressBar = true;
  version.isLoadLocalArchives = false;
  engine::files::WriteFileAtomically(platformDir / kVersionFile, nlohmann::json(version).dump(2) + "\n",
                                     engine::files::Durability::Durable, 0644);
  // Counts the source files; the list and its signature are not included.
  return files.size();
}

std::optional<std::int64_t> ContentSet::PublishedContentVersion(const fs::path& out, const std::string& platform) {
  const fs::path platformDir = out / platform;
  auto text = engine::files::ReadFileIfExists(platformDir / kVersionFile);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value, which the next line turns
  // into a FormatError.
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded()) throw engine::FormatError((platformDir / kVersionFile).string() + " is not valid JSON");
  auto version = json.get<ThirdParty::DownloadSystem::versionInfo>();
  if (!version.assetVersion) throw ContentRejectedError("version.json without \"assetVersion\"");
  AssetVersionNumber(*version.assetVersion);  // digits only: it names a folder below
  // The folder is named by the text and not by the parsed number, so "007" leads to the folder
  // "007".
  auto list = engine::files::ReadFile(platformDir / *version.assetVersion / kModuleFolder / kListFile);
  return ReadList(list).contentVersion;
}
