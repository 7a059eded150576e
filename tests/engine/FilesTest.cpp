/*
 * Exercises the file helpers on a real file system: reading, replacing a file through a temporary
 * one, and handling links below a root folder. Each test works in its own TempDir and checks what
 * is left on disk as well as the return value or error. The link tests share one rule: a link at
 * the root itself is followed, while links below it are replaced, removed or refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "engine/Errors.h"
#include "engine/Files.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// Directory iteration has no defined order, so the names are sorted before they are compared with
// a list.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Files, ReadFileSaysWhyItCannot) {
  TempDir dir;
  WriteFile(dir.path() / "a", "bytes");
  EXPECT_EQ(files::ReadFile(dir.path() / "a"), "bytes");
  EXPECT_FALSE(files::ReadFileIfExists(dir.path() / "missing"));
  EXPECT_THROW(files::ReadFile(dir.path() / "missing"), FileError);
  try {
    files::ReadFile(dir.path());
    FAIL() << "a folder was read as a file";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
  // Only absence counts as "does not exist"; a folder at the path is still an error.
  EXPECT_THROW(files::ReadFileIfExists(dir.path()), FileError);
  // A FIFO in a file's place is refused at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  try {
    files::ReadFile(dir.path() / "fifo");
    FAIL() << "a FIFO was read as a file";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
}

TEST(Files, AtomicFileReplacesOnlyOnCommit) {
  TempDir dir;
  auto target = dir.path() / "t.json";
  WriteFile(target, "old");
  {
    // The inner scope runs the destructor without a Commit, which must drop the temporary file and
    // leave the target alone.
    files::AtomicFile file(target);
    file.Write("half");
  }  // dropped before Commit
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.json"});

  // The third argument names the temporary file, so the test can see it before Commit and check
  // that it is gone afterwards.
  files::AtomicFile named(target, files::Durability::Volatile, dir.path() / "t.json.mine");
  named.Write("new");
  EXPECT_TRUE(fs::exists(dir.path() / "t.json.mine"));
  named.Commit();
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t.json"});

  // The parent folder is not created on the caller's behalf.
  EXPECT_THROW(files::WriteFileAtomically(dir.path() / "no-such-folder" / "x", "y"), FileError);
}

// Files get the mode asked for less the umask, and writers on many threads leave the process's
// umask as it was.
TEST(Files, ModesFollowTheUmaskWhichStaysAsItWas) {
  TempDir dir;
  // The umask belongs to the whole process, so it is set before any writer starts. With 027, a
  // requested 0666 becomes 0640: read and write for the owner, read for the group, nothing for
  // others.
  const mode_t before = ::umask(027);
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        files::WriteFileAtomically(dir.path() / ("f" + std::to_string(t) + "-" + std::to_string(i)), "x",
                                   files::Durability::Volatile, 0666);
    });
  for (auto& w : writers) w.join();
  // umask can only be read by setting it, so this one call fetches the current value and restores
  // the original. It has to follow the joins, or a writer could still be running.
  const mode_t after = ::umask(before);
  EXPECT_EQ(after, 027);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.status().permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << e.path();
}

// A link in place of one of our folders is replaced; what it pointed at survives.
TEST(Files, LinksAreRemovedAsLinksNeverFollowed) {
  TempDir dir;
  auto outside = dir.path() / "outside";
  fs::create_directories(outside / "keep");
  WriteFile(outside / "keep" / "precious", "must survive");
  auto root = dir.path() / "data";
  fs::create_directories(root);
  fs::create_directory_symlink(outside, root / "Dll");
  fs::create_symlink(outside / "keep" / "precious", root / "file");

  // "Dll" is a link here and its target already has a "keep" folder. Following the link would find
  // that folder with "precious" in it, so an empty "keep" shows that a new real folder was made.
  files::EnsureRealFolder(root, "Dll/keep");
  EXPECT_FALSE(files::IsLink(root / "Dll"));
  EXPECT_TRUE(fs::is_directory(root / "Dll" / "keep"));
  EXPECT_TRUE(fs::is_empty(root / "Dll" / "keep"));

  fs::create_directory_symlink(outside, root / "DllDownload");
  EXPECT_TRUE(files::RemoveNoFollow(root / "DllDownload/"));  // the trailing "/" must not follow it
  EXPECT_TRUE(files::RemoveNoFollow(root / "file"));
  // The result tells whether something was removed, so a second call on the same path returns
  // false without throwing.
  EXPECT_FALSE(files::RemoveNoFollow(root / "file"));
  EXPECT_EQ(ReadFile(outside / "keep" / "precious"), "must survive");

  EXPECT_THROW(files::EnsureRealFolder(root, "../escape"), FileError);
  // The root is the caller's, a link included: a data folder the user keeps elsewhere.
  fs::create_directory_symlink(outside, dir.path() / "linked-root");
  files::EnsureRealFolder(dir.path() / "linked-root", "x");
  // symlink_status does not follow a link at "x" itself, so this proves that a real folder was
  // created inside the linked root's target.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(outside / "x")));
}

TEST(Files, IsRealFileUnderRefusesEveryLinkOnTheWay) {
  TempDir dir;
  auto root = dir.path() / "Dll";
  fs::create_directories(root / "sub");
  fs::create_directories(dir.path() / "outside");
  WriteFile(root / "sub" / "a.dll", "a");
  WriteFile(dir.path() / "outside" / "b.dll", "b");
  fs::create_symlink(dir.path() / "outside" / "b.dll", root / "b.dll");
  fs::create_directory_symlink(dir.path() / "outside", root / "linked");
  // "b.dll" is itself a link, while "linked/b.dll" is a regular file reached through a linked
  // folder. "../outside/b.dll" involves no link at all but leaves the root, and "sub" exists but
  // is a folder.
  struct Case {
    const char* relative;
    bool real;
  } cases[] = {{"sub/a.dll", true},  {"b.dll", false},       {"linked/b.dll", false},
               {"sub", false},       {"../outside/b.dll", false}, {"missing.dll", false}};
  for (const auto& c : cases) EXPECT_EQ(files::IsRealFileUnder(root, c.relative), c.real) << c.relative;
  fs::create_directory_symlink(root, dir.path() / "linked-root");
  // Only the parts below the root are checked for links, so a linked root still gives true.
  EXPECT_TRUE(files::IsRealFileUnder(dir.path() / "linked-root", "sub/a.dll"));
}

}  // namespace
