/*
 * Checks how signed file lists are read, how releases are written to disk, and that the two agree.
 * The reading tests sign JSON text in memory and pass text, signature and public key to
 * `ContentSet::Read`, together with the lowest version still accepted. The publishing tests work
 * in a temporary folder: `Publish` writes a numbered folder with files, list and signature, then
 * `version.json` names that folder. One generated key pair serves both halves, so what is signed
 * in one helper verifies in another.
 */
#include "content_update/ContentSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "content_update/versionInfo.h"
#include "engine/Digest.h"
#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Signature.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using engine::Signature;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The signature covers the exact bytes of `text`; a list serialized again with other spacing or
// key order would need a new one.
std::vector<std::uint8_t> Sign(const std::string& priv, const std::string& text) {
  return Signature::Sign(priv, Signature::Bytes(text));
}

// Wrapping `files` in `nlohmann::json` makes an empty vector come out as `[]`, not null, which the
// empty-list check relies on.
std::string ListText(std::int64_t contentVersion, const std::vector<nlohmann::json>& files) {
  return nlohmann::json{{"contentVersion", contentVersion}, {"fileInfo", nlohmann::json(files)}}.dump();
}

// The defaults pass every check on an entry, so a case that changes one argument is refused for
// that argument alone.
nlohmann::json Entry(const std::string& name, std::int64_t size = 10,
                     const std::string& md5 = "0123456789abcdef0123456789abcdef") {
  return {{"fileName", name}, {"md5", md5}, {"size", size}};
}

std::vector<std::string> Names(const ContentSet::List& list) {
  std::vector<std::string> out;
  for (const auto& e : list.files.fileInfo->items()) out.push_back(e->fileName.value_or("<none>"));
  return out;
}

// Generated on the first call and then kept for the whole run; a fresh pair per call would make
// signing and verifying disagree.
const Signature::KeyPair& Keys() {
  static const auto keys = Signature::GenerateKeyPair();
  return keys;
}

}  // namespace

TEST(ContentSetTest, ReadsASignedListDeduplicatedAndSmallestFirst) {
  const auto& keys = Keys();
  auto text = ListText(7, {Entry("Tevrin.Mono.dll", 30), Entry("sub/data.bin", 1), Entry("Tevrin.Mono.dll", 5)});
  // The last argument equals the list's own version: 7 against 7 is accepted, so the same list can
  // be read again.
  auto list = ContentSet::Read(keys.publicPem, Signature::Bytes(text), Sign(keys.privatePem, text), 7);
  EXPECT_EQ(list.contentVersion, 7);
  EXPECT_THAT(Names(list), ElementsAre("sub/data.bin", "Tevrin.Mono.dll"));
  // The order alone can't show which duplicate survived: with size 5 kept, the module would still
  // follow the 1-byte file.
  EXPECT_EQ(list.files.fileInfo->items()[1]->size, 30) << "the first entry of a name is the one kept";
  EXPECT_EQ(ContentSet::Read(keys.publicPem, Signature::Bytes(text), Sign(keys.privatePem, text), 0).contentVersion, 7);

  // A list with no files is valid, unlike one whose `fileInfo` is absent or null, which the next
  // test expects to be refused.
  auto empty = ListText(3, {});
  EXPECT_TRUE(ContentSet::Read(keys.publicPem, Signature::Bytes(empty), Sign(keys.privatePem, empty), 3)
                  .files.fileInfo->items()
                  .empty());
}

// Each text is signed as it stands, broken or not, so all cases but the one with the foreign key
// get past the signature and must be stopped by a later check.
TEST(ContentSetTest, RejectsUntrustworthyLists) {
  const auto& keys = Keys();
  auto other = Signature::GenerateKeyPair();
  auto good = ListText(5, {Entry("a.dll")});
  // Takes raw JSON because `Entry` can't leave out a field or give it a wrong type. The valid
  // entry in front puts the tested one at index 1, hence `fileInfo[1]` in the expected messages.
  auto withEntry = [](const std::string& entryJson) {
    return R"({"contentVersion":5,"fileInfo":[{"fileName":"ok.dll","md5":"0123456789abcdef0123456789abcdef","size":1},)" +
           entryJson + "]}";
  };
  struct Case {
    const char* what;
    std::string text;
    std::string signKey;
    // The lists carry version 5, so 0 keeps the age check out of the way and 6 triggers it.
    std::int64_t lastTrusted;
    const char* reason;
  };
  // The NUL case passes the length 7 because a string built from the literal alone would end after
  // `a`. The case with a repeated `contentVersion` has a valid number first and text last, so
  // taking the first one would let it through.
  const std::vector<Case> cases = {
      {"signed by another key", good, other.privatePem, 0, "bad signature"},
      {"older than trusted", good, keys.privatePem, 6, "older than the trusted 6"},
      {"absolute name", ListText(5, {Entry("/etc/passwd")}), keys.privatePem, 0, "absolute"},
      {"dot-dot", ListText(5, {Entry("../x.dll")}), keys.privatePem, 0, ".."},
      {"dot-dot inside", ListText(5, {Entry("a/../../x.dll")}), keys.privatePem, 0, ".."},
      {"backslash", ListText(5, {Entry("a\\x.dll")}), keys.privatePem, 0, "backslash"},
      {"NUL", ListText(5, {Entry(std::string("a\0b.dll", 7))}), keys.privatePem, 0, "NUL"},
      {"empty name", ListText(5, {Entry("")}), keys.privatePem, 0, "empty"},
      {"name the check skips", ListText(5, {Entry("xMD5.dll")}), keys.privatePem, 0, "MD5"},
      {"upper-case digest", ListText(5, {Entry("a.dll", 10, "0123456789ABCDEF0123456789ABCDEF")}), keys.privatePem,
       0, "lower-case"},
      {"short digest", ListText(5, {Entry("a.dll", 10, "0123")}), keys.privatePem, 0, "lower-case"},
      {"zero size", ListText(5, {Entry("a.dll", 0)}), keys.privatePem, 0, "size"},
      {"negative size", ListText(5, {Entry("a.dll", -1)}), keys.privatePem, 0, "size"},
      // The later entries of a list are checked as well as the first.
      {"no name", withEntry(R"({"md5":"0123456789abcdef0123456789abcdef","size":1})"), keys.privatePem, 0,
       "without a \"fileName\""},
      {"null digest", withEntry(R"({"fileName":"b.dll","md5":null,"size":1})"), keys.privatePem, 0, "lower-case"},
      {"no size", withEntry(R"({"fileName":"b.dll","md5":"0123456789abcdef0123456789abcdef"})"), keys.privatePem, 0,
       "size"},
      {"name not text", withEntry(R"({"fileName":7})"), keys.privatePem, 0, "fileInfo[1].fileName is not a string"},
      {"entry not an object", withEntry("3"), keys.privatePem, 0, "fileInfo[1] is not an object"},
      {"no version", nlohmann::json{{"fileInfo", nlohmann::json::array()}}.dump(), keys.privatePem, 0,
       "contentVersion"},
      {"version as text", R"({"contentVersion":"5","fileInfo":[]})", keys.privatePem, 0, "contentVersion"},
      {"version replaced by text", R"({"contentVersion":5,"fileInfo":[],"contentVersion":"9"})", keys.privatePem, 0,
       "contentVersion"},
      {"no list", nlohmann::json{{"contentVersion", 5}}.dump(), keys.privatePem, 0, "fileInfo"},
      {"null list", R"({"contentVersion":5,"fileInfo":null})", keys.privatePem, 0, "fileInfo"},
      {"list not an array", R"({"contentVersion":5,"fileInfo":{}})", keys.privatePem, 0, "fileInfo is not an array"},
      {"not an object", "[5]", keys.privatePem, 0, "not a JSON object"},
      {"not JSON", "{\"contentVersion\":", keys.privatePem, 0, "JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ContentSet::Read(keys.publicPem, Signature::Bytes(c.text), Sign(c.signKey, c.text), c.lastTrusted);
      ADD_FAILURE() << "accepted";
    } catch (const ContentRejectedError& e) {
      // Matching the reason shows that the intended check refused the list, not an earlier one
      // that happened to fail too.
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
    }
  }
  // A key that is no public key is a configuration fault, still no way in.
  EXPECT_THROW(ContentSet::Read("not a key", Signature::Bytes(good), Sign(keys.privatePem, good), 0),
               ContentRejectedError);
}

// The number becomes a folder name, so path pieces must not get through. Digits alone are not
// enough either: 99999999999 is above the 32-bit limit of 2147483647.
TEST(ContentSetTest, AssetVersionMustBeDecimalDigits) {
  EXPECT_EQ(ContentSet::AssetVersionNumber("0"), 0);
  EXPECT_EQ(ContentSet::AssetVersionNumber("42"), 42);
  for (const char* bad : {"", "-1", "1/../2", "..", "1 ", "+3", "99999999999", "1e3"})
    EXPECT_THROW(ContentSet::AssetVersionNumber(bad), ContentRejectedError) << bad;
}

TEST(ContentSetTest, PublicKeyComesFromThePackageUnlessOverridden) {
  TempDir dir;
  engine::Application::SetStreamingAssetsPath((dir / "package").string());
  EXPECT_EQ(ContentSet::PublicKey(), std::nullopt);

  WriteFile(dir / "package" / ContentSet::kDefaultKeyFile, "packaged");
  EXPECT_EQ(ContentSet::PublicKey(), "packaged");

  WriteFile(dir / "override.pem", "override");
  ContentSet::publicKeyPath = (dir / "override.pem").string();
  EXPECT_EQ(ContentSet::PublicKey(), "override");
  // The packaged key still exists here, so an empty result shows that a missing override does not
  // fall back to it.
  ContentSet::publicKeyPath = (dir / "missing.pem").string();
  EXPECT_EQ(ContentSet::PublicKey(), std::nullopt);
}

namespace {

// The paths are built from one another, so `dir` must stay declared before `src` and `out`, and
// `out` before `platform`. GoogleTest creates a new fixture per test, so each starts with nothing
// published.
struct PublishFixture : testing::Test {
  TempDir dir;
  fs::path src = dir / "src";
  fs::path out = dir / "out";
  fs::path platform = out / "Android";

  // Leaves the platform at its default, which has to match the `Android` folder above.
  // `assetVersion` names the folder, while `contentVersion` goes into the signed list.
  ContentSet::Release Release(std::int32_t assetVersion, std::int64_t contentVersion) const {
    ContentSet::Release r;
    r.source = src;
    r.out = out;
    r.assetVersion = assetVersion;
    r.contentVersion = contentVersion;
    r.privateKeyPem = Keys().privatePem;
    return r;
  }
  // Reads the published list back with the public key, so a signature that doesn't fit the file on
  // disk throws here.
  ContentSet::List ServedList(int assetVersion) const {
    auto folder = platform / std::to_string(assetVersion) / "Dll";
    auto text = ReadFile(folder / "MD5List.json");
    auto sig = ReadFile(folder / "MD5List.json.sig");
    return ContentSet::Read(Keys().publicPem, Signature::Bytes(text), Signature::Bytes(sig), 0);
  }
  // Everything under out/, so a refused publish can be shown to have changed nothing.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    // Iterating over a folder that doesn't exist would throw; before the first publish the
    // snapshot is simply empty.
    if (!fs::exists(out)) return files;
    for (const auto& e : fs::recursive_directory_iterator(out))
      files[fs::relative(e.path(), out).string()] = e.is_regular_file() ? ReadFile(e.path()) : "<folder>";
    return files;
  }
};

}  // namespace

TEST_F(PublishFixture, PublishesWhatTheClientReadsAndPointsVersionJsonAtIt) {
  WriteFile(src / "Tevrin.Mono.dll", "module bytes");
  WriteFile(src / "sub" / "data.bin", "d");
  // Nothing published yet gives no value, not an error; a set that exists but can't be read throws
  // instead.
  EXPECT_EQ(ContentSet::PublishedContentVersion(out, "Android"), std::nullopt);

  // The count covers the two source files, not the list and signature written beside them.
  EXPECT_EQ(ContentSet::Publish(Release(3, 11)), 2u);
  auto list = ServedList(3);
  EXPECT_EQ(list.contentVersion, 11);
  EXPECT_THAT(Names(list), ElementsAre("sub/data.bin", "Tevrin.Mono.dll"));
  for (const auto& e : list.files.fileInfo->items()) {
    auto served = platform / "3" / "Dll" / *e->fileName;
    EXPECT_EQ(ReadFile(served), ReadFile(src / *e->fileName));
    // Digest and size are computed from the served copy, so a list that describes other bytes than
    // those on disk fails.
    EXPECT_EQ(e->md5, engine::Digest::Md5FileHex(served));
    EXPECT_EQ(e->size, static_cast<std::int64_t>(fs::file_size(served)));
  }
  auto version = nlohmann::json::parse(ReadFile(platform / "version.json")).get<ThirdParty::DownloadSystem::versionInfo>();
  EXPECT_EQ(version.assetVersion, "3");
  EXPECT_TRUE(version.isHotFix);
  EXPECT_EQ(ContentSet::PublishedContentVersion(out, "Android"), 11);

  // A second release goes beside the first, which stays served as it was.
  WriteFile(src / "Tevrin.Mono.dll", "newer module");
  ContentSet::Publish(Release(4, 12));
  EXPECT_EQ(ContentSet::PublishedContentVersion(out, "Android"), 12);
  EXPECT_EQ(ReadFile(platform / "3" / "Dll" / "Tevrin.Mono.dll"), "module bytes");
  EXPECT_EQ(ServedList(4).contentVersion, 12);
}

TEST_F(PublishFixture, ARefusedPublishChangesNothing) {
  WriteFile(src / "a.dll", "a");
  ContentSet::Publish(Release(1, 1));
  const auto before = Snapshot();

  struct Case {
    const char* what;
    // Runs after the source folder is rebuilt and before `release`, so its damage is in place when
    // `Publish` starts.
    std::function<void()> spoil;
    std::function<ContentSet::Release()> release;
    const char* reason;
  };
  // The first case reuses asset version 1 with a higher content version, so only the folder number
  // can be at fault. The others use the free version 2 to get past that check.
  const std::vector<Case> cases = {
      {"asset version published already", [] {}, [&] { return Release(1, 2); }, "published already"},
      {"an empty file", [&] { WriteFile(src / "empty.dll", ""); }, [&] { return Release(2, 2); }, "empty file"},
      {"a name clients skip", [&] { WriteFile(src / "xMD5.dll", "x"); }, [&] { return Release(2, 2); }, "MD5"},
      {"a linked folder", [&] { fs::create_directory_symlink(dir / "elsewhere", src / "linked"); },
       [&] { return Release(2, 2); }, "linked folder"},
      {"no source folder", [] {}, [&] { auto r = Release(2, 2); r.source = dir / "none"; return r; },
       "not a folder"},
      {"a key that cannot sign", [] {},
       [&] { auto r = Release(2, 2); r.privateKeyPem = Keys().publicPem; return r; }, ""},
      {"a platform that is a path", [] {},
       [&] { auto r = Release(2, 2); r.platform = "../x"; return r; }, "plain folder name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's damage. `remove_all` deletes a symbolic link itself, not the
    // folder it points to.
    fs::remove_all(src);
    WriteFile(src / "a.dll", "a");
    fs::create_directories(dir / "elsewhere");
    WriteFile(dir / "elsewhere" / "b.dll", "b");
    c.spoil();
    try {
      ContentSet::Publish(c.release());
      ADD_FAILURE() << "published";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
    }
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(PublishFixture, APublishedSetThatCannotBeReadIsAnError) {
  WriteFile(src / "a.dll", "a");
  ContentSet::Publish(Release(1, 1));
  const auto good = ReadFile(platform / "version.json");
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"version.json not JSON", [&] { WriteFile(platform / "version.json", "{"); }},
      {"no asset version", [&] { WriteFile(platform / "version.json", "{}"); }},
      {"asset version a path", [&] { WriteFile(platform / "version.json", R"({"assetVersion":"../1"})"); }},
      {"list missing", [&] { fs::remove(platform / "1" / "Dll" / "MD5List.json"); }},
      {"list damaged", [&] { WriteFile(platform / "1" / "Dll" / "MD5List.json", R"({"fileInfo":[]})"); }},
  };
  for (const auto& [what, spoil] : cases) {
    SCOPED_TRACE(what);
    spoil();
    EXPECT_ANY_THROW(ContentSet::PublishedContentVersion(out, "Android"));
    // The whole platform folder has to go, because publishing asset version 1 again is refused
    // while its folder exists.
    fs::remove_all(platform);
    ContentSet::Publish(Release(1, 1));
    // Equal text shows the set is restored, so the next case starts from a good one; `ASSERT` ends
    // the test if it isn't.
    ASSERT_EQ(ReadFile(platform / "version.json"), good);
  }
}
