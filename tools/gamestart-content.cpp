// gamestart-content: makes a content signing key pair and publishes a folder of game modules
// as a content set the update coordinator can fetch and verify.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "content_update/ContentSet.h"
#include "engine/Files.h"
#include "engine/Signature.h"

namespace fs = std::filesystem;

namespace {

// Printed on standard error after a usage error, and on standard output ahead of the long help.
constexpr const char* kUsage =
    "usage: gamestart-content keygen PRIVATE_KEY PUBLIC_KEY\n"
    "       gamestart-content publish --key PRIVATE_KEY [--platform NAME] --asset-version N\n"
    "                                 --content-version N [--allow-lower-content-version]\n"
    "                                 SRC_DIR OUT_DIR\n"
    "       gamestart-content --help\n";

// The tests look for several option names, file names and words in this text, so a rewording has
// to keep them.
constexpr const char* kHelp =
    "gamestart-content makes the key pair that signs game content, and publishes a folder of game\n"
    "modules as a signed content set that the gamestart player downloads, verifies and loads.\n"
    "\n"
    "commands:\n"
    "  keygen   Makes a new key pair, e.g. content.key content_public_key.pem. Neither file may\n"
    "           exist yet: a key is never overwritten.\n"
    "  publish  Copies every file under SRC_DIR into OUT_DIR/NAME/N/Dll/ (NAME: --platform,\n"
    "           Android unless given; N: the asset version), writes their MD5 list MD5List.json\n"
    "           and its signature MD5List.json.sig beside them, and last points\n"
    "           OUT_DIR/NAME/version.json at the new set. Serve OUT_DIR as the resource server\n"
    "           (the player's --asset-url). On failure nothing of the new set is left and the\n"
    "           published version.json is untouched.\n"
    "\n"
    "two versions:\n"
    "  --asset-version N    Where the set lies: N is one folder of the download addresses\n"
    "                       (ASSET_URL/NAME/N/Dll/...). Each publish needs a new one; a published\n"
    "                       asset version is never replaced.\n"
    "  --content-version N  The trust counter inside the signed list. A client remembers the\n"
    "                       highest content version it accepted and refuses any set below it, so\n"
    "                       an old signed set cannot be served again to roll clients back.\n"
    "                       publish refuses a content version that is not above the one\n"
    "                       OUT_DIR/NAME/version.json points at now.\n"
    "  --allow-lower-content-version\n"
    "                       Publishes such a content version anyway, with a warning: clients that\n"
    "                       accepted a higher one refuse the new set.\n"
    "\n"
    "key files:\n"
    "  content.key              The private key (PRIVATE_KEY): it signs the sets. Keep it secret\n"
    "                           and out of version control: whoever holds it can publish code\n"
    "                           your players will run. keygen makes it readable by you alone.\n"
    "  content_public_key.pem   The public key (PUBLIC_KEY): the clients check the sets with it.\n"
    "                           It goes into the package (the packaged content folder), or to\n"
    "                           the player with --content-key FILE.\n"
    "\n"
    "exit status: 0 done, 1 failed, 2 bad usage.\n";

// A wrong call: main prints the message with the usage text and returns 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A correct call that can't be carried out: main prints the message alone and returns 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Refuses to start if either path is taken. The check uses symlink_status, which does not follow
// links, so even a link to a file that is gone counts as existing.
int Keygen(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("keygen takes PRIVATE_KEY PUBLIC_KEY");
  fs::path priv = args[0], pub = args[1];
  // Never overwrite a key: losing a private key loses the ability to publish.
  for (const auto& p : {priv, pub})
    if (fs::exists(fs::symlink_status(p))) throw Failure(p.string() + " exists already");
  auto keys = engine::Signature::GenerateKeyPair();
  // The private key is never readable by others, not even as a temporary.
  engine::files::AtomicFile privFile(priv, engine::files::Durability::Durable, {}, 0600);
  privFile.Write(keys.privatePem);
  engine::files::AtomicFile pubFile(pub, engine::files::Durability::Durable, {}, 0644);
  pubFile.Write(keys.publicPem);
  // Both files are written before the first commit, so a failed write of either one throws while
  // neither has been committed.
  privFile.Commit();
  try {
    pubFile.Commit();
  } catch (...) {
    // Half a pair is no use; the private key was made just now.
    std::error_code ignored;
    // The error code overload doesn't throw, so the failure that reaches the caller is the one
    // from the public key's commit.
    fs::remove(priv, ignored);
    throw;
  }
  std::cout << "private key: " << priv.string() << " (keep it secret)\npublic key: " << pub.string() << "\n";
  return 0;
}

// Accepts one to nine digits and nothing else: "-1", "+1" and "1 " are refused for their
// characters, "1234567890" for its length. The largest value, 999999999, therefore fits in 32
// bits, which the cast of the asset version in Publish relies on. Leading zeros are allowed, so
// "007" gives 7.
std::int64_t Number(const std::string& option, const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
    throw UsageError(option + " takes a decimal number");
  return std::stoll(text);
}

// The versions stay text until they are checked, so an option that was not given is an empty
// string, which Number refuses.
struct PublishOptions {
  std::string key, platform = "Android", assetVersion, contentVersion;
  bool allowLower = false;
  std::vector<std::string> dirs;
};

// Options and folders may come in any order; whatever doesn't start with "--" is taken as a
// folder, in the order SRC_DIR, OUT_DIR. An option given twice keeps its last value. Each problem
// found here is a UsageError, thrown before any file is touched.
PublishOptions ParsePublish(const std::vector<std::string>& args) {
  PublishOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Moves `i` on to the value, so the loop's own step then lands on the next option: for "--key
    // k" at 0 and 1, `i` becomes 1 here and 2 after the step. The missing-value check comes first,
    // while args[i] still names the option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
      out = args[++i];
    };
    if (args[i] == "--key") value(o.key);
    else if (args[i] == "--platform") value(o.platform);
    else if (args[i] == "--asset-version") value(o.assetVersion);
    else if (args[i] == "--content-version") value(o.contentVersion);
    else if (args[i] == "--allow-lower-content-version") o.allowLower = true;
    else if (args[i].starts_with("--")) throw UsageError("unknown option " + args[i]);
    else o.dirs.push_back(args[i]);
  }
  if (o.key.empty()) throw UsageError("publish needs --key");
  if (o.dirs.size() != 2) throw UsageError("publish takes SRC_DIR OUT_DIR");
  // The name becomes one folder below OUT_DIR, so a separator, "." or ".." would put the set
  // somewhere else.
  if (o.platform.empty() || o.platform.find_first_of("/\\") != std::string::npos || o.platform == "." ||
      o.platform == "..")
    throw UsageError("--platform must be one plain folder name");
  // The results are dropped on purpose: these calls only turn a missing or malformed version into
  // a usage error now. Publish converts the same text again.
  Number("--asset-version", o.assetVersion);
  Number("--content-version", o.contentVersion);
  return o;
}

// Clients never go below a content version they accepted, so a release must be above the
// published one.
void GuardContentVersion(const PublishOptions& o, std::int64_t contentVersion) {
  // Used in the messages only; the lookup below gets the two folders instead.
  const fs::path published = fs::path(o.dirs[1]) / o.platform / ContentSet::kVersionFile;
  std::optional<std::int64_t> current;
  try {
    current = ContentSet::PublishedContentVersion(o.dirs[1], o.platform);
  } catch (const std::exception& e) {
    // An unreadable version can't be compared, so it counts as a refusal, not as "nothing
    // published". With the override it becomes a warning and the comparison is skipped.
    std::string what = "cannot read the published content version (" + published.string() + "): " + e.what();
    if (!o.allowLower) throw Failure(what + "; give --allow-lower-content-version to publish anyway");
    std::cerr << "gamestart-content: warning: " << what << "\n";
    return;
  }
  // With no current version there is nothing to compare with. With 5 published, 6 returns here,
  // while 5 and 4 go on to the refusal or the warning.
  if (!current || contentVersion > *current) return;
  std::string what = "content version " + std::to_string(contentVersion) + " is not above the published " +
                     std::to_string(*current) + " (" + published.string() + "); clients that accepted " +
                     std::to_string(*current) + " refuse it";
  if (!o.allowLower)
    throw Failure(what + ". Give a higher --content-version, or --allow-lower-content-version to publish anyway");
  std::cerr << "gamestart-content: warning: " << what << "\n";
}

// The order matters: arguments are checked first, then the published version, and only then is the
// private key read and the set written. A publish refused by the guard has therefore changed
// nothing in OUT_DIR.
int Publish(const std::vector<std::string>& args) {
  auto o = ParsePublish(args);
  ContentSet::Release release;
  release.source = o.dirs[0];
  release.out = o.dirs[1];
  release.platform = o.platform;
  // Can't overflow, since Number lets through nine digits at most.
  release.assetVersion = static_cast<std::int32_t>(Number("--asset-version", o.assetVersion));
  release.contentVersion = Number("--content-version", o.contentVersion);
  GuardContentVersion(o, release.contentVersion);
  release.privateKeyPem = engine::files::ReadFile(o.key);
  auto count = ContentSet::Publish(release);
  std::cout << "published " << count << " files as " << o.platform << " asset version " << release.assetVersion
            << " (content version " << release.contentVersion << ") into " << release.out.string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Looked for among all arguments before any command is parsed, so "publish --help" prints the
    // help instead of complaining about a missing --key.
    if (std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })) {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    // Must come before the next line, which steps past the first argument and needs one to be
    // there.
    if (args.empty()) throw UsageError("no command given");
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "keygen") return Keygen(rest);
    if (args[0] == "publish") return Publish(rest);
    throw UsageError("unknown command " + args[0]);
  } catch (const UsageError& e) {
    // UsageError is a std::exception too, so its handler has to stand before the general one, or
    // wrong calls would end with status 1 and no usage text.
    std::cerr << "gamestart-content: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "gamestart-content: " << e.what() << "\n";
    return 1;
  }
}
