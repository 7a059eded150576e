/*
 * Loads real module files from the test module folder and checks how assemblies are found by path
 * and by name, how their types create objects, and what each failure reports. Load finds only what
 * LoadFile has already registered, so order matters within a test. The name lookup for the older
 * module has to come before the newer one is loaded, since that one takes over the name.
 */
#include <gtest/gtest.h>

#include "engine/Assembly.h"
#include "modules/TestGreeter.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {
const std::string kModules = TEST_MODULE_DIR;
}

TEST(Assembly, LoadsModulesByPathAndName) {
  auto a = Assembly::LoadFile(kModules + "/Test.Game.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name(), "Test.Game");
  EXPECT_EQ(a->FullName(), "Test.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
  EXPECT_EQ(Assembly::Load("Test.Game"), a);

  const Type* t = a->GetType("Greeter");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->FullName(), "Greeter");
  auto greeter = std::dynamic_pointer_cast<ITestGreeter>(t->CreateInstance());
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->Greet(), "older");
  // Both instances are alive during the comparison, so a reused address cannot make two objects
  // look like one.
  EXPECT_NE(t->CreateInstance(), t->CreateInstance());  // a new instance each time

  EXPECT_EQ(a->GetType("Missing"), nullptr);
  EXPECT_EQ(a->GetType("greeter"), nullptr);  // names are case-sensitive
  // Looking a type up and constructing it fail separately: this type is found, and only
  // CreateInstance throws.
  const Type* noDefault = a->GetType("NoDefault");
  ASSERT_NE(noDefault, nullptr);
  EXPECT_EQ(noDefault->FullName(), "Test.Game.NoDefault");
  EXPECT_THROW(noDefault->CreateInstance(), NotSupportedError);

  // The same module again, directly or through a link, is the same assembly.
  EXPECT_EQ(Assembly::LoadFile(kModules + "/Test.Game.dll"), a);
  // The link has a different path and file name, so a match on the path string alone would not
  // give the same assembly.
  TempDir dir;
  std::filesystem::create_symlink(kModules + "/Test.Game.dll", dir / "link.dll");
  EXPECT_EQ(Assembly::LoadFile((dir / "link.dll").string()), a);

  // A newer module of the same name takes over the name; the older one stays loaded.
  auto newer = Assembly::LoadFile(kModules + "/Test.Game.Newer.dll");
  EXPECT_NE(newer, a);
  EXPECT_EQ(newer->FullName(), "Test.Game, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null");
  EXPECT_EQ(Assembly::Load("Test.Game"), newer);
  EXPECT_EQ(std::dynamic_pointer_cast<ITestGreeter>(newer->GetType("Greeter")->CreateInstance())->Greet(), "newer");
  EXPECT_EQ(Assembly::LoadFile(kModules + "/Test.Game.dll"), a);
  // This object was created before the takeover and still runs the older module's code.
  EXPECT_EQ(greeter->Greet(), "older");
}

TEST(Assembly, LoadErrorsNameWhatFailed) {
  TempDir dir;
  testing_support::WriteFile(dir / "text.dll", "this is not a shared object\n");
  testing_support::WriteFile(dir / "zero.dll", "");
  std::filesystem::create_directory(dir / "folder.dll");
  struct Case {
    std::string path;
    std::string message;
  };
  // Messages are matched as substrings, so text after the final ": " may vary. A folder is
  // reported like a missing file, while a file that exists but cannot be loaded gets a different
  // message.
  const Case cases[] = {
      {(dir / "missing.dll").string(), "assembly file not found: " + (dir / "missing.dll").string()},
      {(dir / "folder.dll").string(), "assembly file not found"},
      {(dir / "text.dll").string(), "cannot load assembly " + (dir / "text.dll").string() + ": "},
      {(dir / "zero.dll").string(), "cannot load assembly " + (dir / "zero.dll").string() + ": "},
      {kModules + "/Test.Empty.dll", "module " + kModules + "/Test.Empty.dll registers no assembly"},
      {kModules + "/Test.Broken.dll", "registers no assembly"},
  };
  LogCapture log;
  for (const auto& c : cases) {
    // ADD_FAILURE does not leave the loop, so one wrong case does not hide the others.
    try {
      Assembly::LoadFile(c.path);
      ADD_FAILURE() << "loaded " << c.path;
    } catch (const AssemblyLoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(log.Contains("type Thing registered twice in assembly Test.Broken"));
  // A module refused by LoadFile must not be reachable by its name either.
  EXPECT_THROW(Assembly::Load("Test.Broken"), AssemblyLoadError);
  try {
    Assembly::Load("No.Such.Assembly");
    ADD_FAILURE();
  } catch (const AssemblyLoadError& e) {
    EXPECT_STREQ(e.what(), "no assembly named No.Such.Assembly is loaded");
  }
}
