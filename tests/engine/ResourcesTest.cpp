#include <gtest/gtest.h>

#include "engine/Platform.h"
#include "engine/Resources.h"
#include "support/TestSupport.h"

using namespace engine;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(Resources, LoadText) {
  TempDir dir;
  const std::string text = "{\"configList\":[{\"ID\":1,\"txt\":\"正在加载\"}]}\n";
  WriteFile(dir / "Resources" / "StartGameLanguageChineseConfig.json", text);
  WriteFile(dir / "Resources" / "empty.json", "");
  WriteFile(dir / "secret.json", "outside");
  std::filesystem::create_directories(dir / "Resources" / "folder.json");
  Application::SetStreamingAssetsPath(dir.str());

  EXPECT_EQ(Resources::LoadText("StartGameLanguageChineseConfig"), text);
  EXPECT_EQ(Resources::LoadText("empty"), "");
  const std::string absent[] = {"StartGameLanguageHKConfig", "folder", "StartGameLanguageChineseConfig.json",
                                "../secret", "..", "sub/x", "sub\\x", std::string("empty\0x", 7), ""};
  for (const auto& name : absent) EXPECT_EQ(Resources::LoadText(name), std::nullopt) << name;
}
