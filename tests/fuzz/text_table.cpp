// The loading screen's text table over arbitrary resource text, through the panel's own
// creation step: it either builds a table whose lookups give each ID's first record, or
// records an error; nothing else escapes.
#include <map>

#include "common/FuzzSupport.h"
#include "engine/Errors.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "launcher/GameStartUIPanel.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TempFolder dir;
  fs::create_directories(dir / "Resources");
  fuzz::WriteFile(dir / "Resources" / (std::string(GameStartUIPanel::kTraditionalResource) + ".json"), data, size);
  engine::Application::SetStreamingAssetsPath(dir.path().string());
  engine::Application::SetSystemLanguage(engine::SystemLanguage::English);

  engine::Scene scene;
  auto panel = scene.CreateObject("Panel")->AddComponent<GameStartUIPanel>();
  fuzz::Check(GameStartUIPanel::Instance() == panel, "the panel did not register itself");
  auto table = panel->StartGameLanguageChineseConfigHolder;
  if (!scene.errors().empty() || !table) {
    fuzz::Check(!scene.errors().empty(), "no table and no error");
    return 0;
  }
  fuzz::Check(table->configList.has_value(), "a table without records raised no error");
  std::map<std::int32_t, std::string> first;
  for (auto& record : *table->configList) first.emplace(record.ID, record.txt);
  fuzz::Check(first.size() == table->Dictionary.size(), "the table lost or invented IDs");
  for (auto& [id, txt] : first) fuzz::Check(panel->GetLoadingText(id) == txt, "a lookup gave another record's text");
  std::int32_t absent = 0;
  while (first.contains(absent)) ++absent;
  try {
    panel->GetLoadingText(absent);
    fuzz::Fail("a missing ID gave a text");
  } catch (const engine::KeyNotFoundError&) {
  }
  return 0;
}
