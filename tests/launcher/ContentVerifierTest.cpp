/*
 * Checks the gate that a downloaded file list must pass, along with the version, key and storage
 * helpers next to it. The helpers at the top build a list as JSON and sign its exact text, so a
 * test can break one property and leave the rest valid. Acceptance returns the list's version;
 * refusal is a ContentRejectedError whose text names the reason. The key test works on real files
 * in a temporary folder.
 */
#include "launcher/ContentVerifier.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Signature.h"
#include "launcher/StorageSpace.h"
#include "support/TestSupport.h"

using engine::Signature;
using testing_support::TempDir;

namespace {

// Signs the exact bytes of the text. The tests pass the same string to the check, because
// formatting the JSON again could change bytes and spoil the signature.
std::vector<std::uint8_t> Sign(const std::string& priv, const std::string& text) {
  return Signature::Sign(priv, Signature::Bytes(text));
}

std::string ListText(std::int64_t contentVersion, const std::vector<nlohmann::json>& files) {
  return nlohmann::json{{"contentVersion", contentVersion}, {"fileInfo", nlohmann::json(files)}}.dump();
}

// The defaults form a valid entry: 32 lower-case hex digits and a size above zero. Each bad case
// therefore differs in the one argument it passes.
nlohmann::json Entry(const std::string& name, std::int64_t size = 10,
                     const std::string& md5 = "0123456789abcdef0123456789abcdef") {
  return {{"fileName", name}, {"md5", md5}, {"size", size}};
}

}  // namespace

TEST(ContentVerifierTest, AcceptsASignedListAndReturnsItsVersion) {
  auto keys = Signature::GenerateKeyPair();
  auto text = ListText(7, {Entry("Tevrin.Mono.dll"), Entry("sub/data.bin", 1)});
  // A list with the same version as the last trusted one is still accepted; only a lower number
  // counts as older.
  EXPECT_EQ(ContentVerifier::CheckList(keys.publicPem, Signature::Bytes(text), Sign(keys.privatePem, text), 7), 7);
  EXPECT_EQ(ContentVerifier::CheckList(keys.publicPem, Signature::Bytes(text), Sign(keys.privatePem, text), 0), 7);
}

TEST(ContentVerifierTest, RejectsUntrustworthyLists) {
  auto keys = Signature::GenerateKeyPair();
  auto other = Signature::GenerateKeyPair();
  auto good = ListText(5, {Entry("a.dll")});
  struct Case {
    const char* what;
    std::string text;
    std::string signKey;
    std::int64_t lastTrusted;
    const char* reason;
  };
  // All cases but the first carry a valid signature, so the refusal has to come from the content
  // check in question. "a/../../x.dll" starts inside the folder yet resolves to "../x.dll". The
  // NUL name passes its length of 7, since the literal would otherwise end after "a", and dump
  // writes the NUL as an escape so it survives the JSON text.
  const std::vector<Case> cases = {
      {"signed by another key", good, other.privatePem, 0, "bad signature"},
      {"older than trusted", good, keys.privatePem, 6, "older"},
      {"absolute name", ListText(5, {Entry("/etc/passwd")}), keys.privatePem, 0, "absolute"},
      {"dot-dot", ListText(5, {Entry("../x.dll")}), keys.privatePem, 0, ".."},
      {"dot-dot inside", ListText(5, {Entry("a/../../x.dll")}), keys.privatePem, 0, ".."},
      {"backslash", ListText(5, {Entry("a\\x.dll")}), keys.privatePem, 0, "backslash"},
      {"NUL", ListText(5, {Entry(std::string("a\0b.dll", 7))}), keys.privatePem, 0, "NUL"},
      {"empty name", ListText(5, {Entry("")}), keys.privatePem, 0, "empty"},
      {"name the check skips", ListText(5, {Entry("xMD5.dll")}), keys.privatePem, 0, "MD5"},
      {"upper-case digest", ListText(5, {Entry("a.dll", 10, "0123456789ABCDEF0123456789ABCDEF")}), keys.privatePem,
       0, "lower-case"},
      {"zero size", ListText(5, {Entry("a.dll", 0)}), keys.privatePem, 0, "size"},
      {"no version", nlohmann::json{{"fileInfo", nlohmann::json::array()}}.dump(), keys.privatePem, 0,
       "contentVersion"},
      {"no list", nlohmann::json{{"contentVersion", 5}}.dump(), keys.privatePem, 0, "fileInfo"},
      {"not JSON", "{\"contentVersion\":", keys.privatePem, 0, "JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Reaching the line below means the list was accepted. An exception of another type is not
      // caught here and also fails the test.
      ContentVerifier::CheckList(keys.publicPem, Signature::Bytes(c.text), Sign(c.signKey, c.text), c.lastTrusted);
      ADD_FAILURE() << "accepted";
    } catch (const ContentRejectedError& e) {
      // The reason is compared too, so a case refused by the wrong check does not pass unnoticed.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(ContentVerifierTest, AssetVersionMustBeDecimalDigits) {
  EXPECT_EQ(ContentVerifier::AssetVersionNumber("0"), 0);
  EXPECT_EQ(ContentVerifier::AssetVersionNumber("42"), 42);
  // The long number consists of digits but does not fit in 32 bits. The others carry a sign, a
  // space, a dot, a slash or an exponent, and the first is empty, so the whole text has to be
  // digits.
  for (const char* bad : {"", "-1", "1/../2", "..", "1 ", "+3", "99999999999", "1e3"})
    EXPECT_THROW(ContentVerifier::AssetVersionNumber(bad), ContentRejectedError) << bad;
}

TEST(ContentVerifierTest, PublicKeyComesFromThePackageUnlessOverridden) {
  TempDir dir;
  engine::Application::SetStreamingAssetsPath((dir / "package").string());
  EXPECT_EQ(ContentVerifier::PublicKey(), std::nullopt);

  testing_support::WriteFile(dir / "package" / ContentVerifier::kDefaultKeyFile, "packaged");
  // The first call found no key and this one does, so the result of a lookup must not be kept
  // between calls.
  EXPECT_EQ(ContentVerifier::PublicKey(), "packaged");

  testing_support::WriteFile(dir / "override.pem", "override");
  ContentVerifier::publicKeyPath = (dir / "override.pem").string();
  EXPECT_EQ(ContentVerifier::PublicKey(), "override");
  ContentVerifier::publicKeyPath = (dir / "missing.pem").string();
  // An override that points to an absent file gives no key at all; falling back to the packaged
  // key would hide a wrong path.
  EXPECT_EQ(ContentVerifier::PublicKey(), std::nullopt);
}

TEST(StorageSpaceTest, ArithmeticAndProbe) {
  EXPECT_TRUE(StorageSpace::Fits(0, 0));
  // Needing exactly what is free still fits.
  EXPECT_TRUE(StorageSpace::Fits(100, 100));
  EXPECT_FALSE(StorageSpace::Fits(101, 100));
  EXPECT_EQ(StorageSpace::Megabytes(0), "0");
  EXPECT_EQ(StorageSpace::Megabytes(1), "1");
  EXPECT_EQ(StorageSpace::Megabytes(1024 * 1024), "1");
  // Rounds up to whole megabytes, so one byte past 1 MiB reads as 2 and a single byte as 1; the
  // size shown is not below the real need.
  EXPECT_EQ(StorageSpace::Megabytes(1024 * 1024 + 1), "2");
  TempDir dir;
  // A folder that does not exist yet is measured on its nearest existing parent.
  EXPECT_GT(StorageSpace::Available(dir / "not" / "yet"), 0u);
}
