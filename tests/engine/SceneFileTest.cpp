#include <gtest/gtest.h>

#include "engine/SceneFile.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

enum class Mode : int { A = 0, B = 1 };

struct Probe : Component {
  int count = 0;
  float speed = 0;
  bool on = false;
  std::string label;
  std::optional<std::string> note;
  Mode mode = Mode::A;
  std::vector<int> list;
  std::array<float, 2> size{};
  std::shared_ptr<ui::Text> text;
  std::shared_ptr<Probe> other;
  std::shared_ptr<ui::Sprite> sprite;
  std::shared_ptr<ShaderVariantCollection> shaders;
  // What the creation step saw: fields are set before it runs.
  std::string labelAtAwake;
  bool textAtAwake = false;
  bool awoken = false;
  void Awake() override {
    awoken = true;
    labelAtAwake = label;
    textAtAwake = text != nullptr;
  }
};

[[maybe_unused]] const bool kProbe = SceneFile::Register<Probe>(
    "Probe", {SceneFile::Member("count", &Probe::count), SceneFile::Member("speed", &Probe::speed),
              SceneFile::Member("on", &Probe::on), SceneFile::Member("label", &Probe::label),
              SceneFile::Member("note", &Probe::note), SceneFile::Member("mode", &Probe::mode),
              SceneFile::Member("list", &Probe::list), SceneFile::Member("size", &Probe::size),
              SceneFile::Member("text", &Probe::text), SceneFile::Member("other", &Probe::other),
              SceneFile::Member("sprite", &Probe::sprite), SceneFile::Member("shaders", &Probe::shaders)});

}  // namespace

TEST(SceneFile, BuildsObjectsFieldsAndReferences) {
  Scene scene;
  SceneFile::LoadText(scene, R"({"objects": [
    {"name": "Root", "tag": "Main", "components": [
      {"type": "Probe", "fields": {"count": 3, "speed": 1.5, "on": true, "label": "hi", "note": null, "mode": 1,
        "list": [1, 2], "size": [4, 5], "text": "Label", "other": "Child", "sprite": "logo", "shaders": "warm"}}]},
    {"name": "Child", "parent": "Root", "active": false, "components": [{"type": "Probe"}]},
    {"name": "Label", "parent": "Child", "components": [{"type": "Text", "fields": {"text": "中文"}},
                                                         {"type": "Slider", "fields": {"maxValue": 10, "value": 4}}]}
  ]})");
  ASSERT_TRUE(scene.errors().empty());
  auto root = scene.Find("Root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->tag, "Main");
  auto p = root->GetComponent<Probe>();
  EXPECT_EQ(p->count, 3);
  EXPECT_EQ(p->speed, 1.5f);
  EXPECT_TRUE(p->on);
  EXPECT_FALSE(p->note.has_value());
  EXPECT_EQ(p->mode, Mode::B);
  EXPECT_EQ(p->list, (std::vector<int>{1, 2}));
  EXPECT_EQ(p->size, (std::array<float, 2>{4, 5}));
  EXPECT_EQ(p->text, scene.Find("Label")->GetComponent<ui::Text>());
  EXPECT_EQ(p->text->text, "中文");
  EXPECT_EQ(p->other, scene.Find("Child")->GetComponent<Probe>());
  EXPECT_EQ(p->sprite->name, "logo");
  EXPECT_EQ(p->shaders->name(), "warm");
  EXPECT_EQ(p->labelAtAwake, "hi");  // a reference to a later object is set before any creation step
  EXPECT_TRUE(p->textAtAwake);
  EXPECT_EQ(scene.Find("Label")->parent(), scene.Find("Child"));
  EXPECT_FALSE(scene.Find("Child")->activeSelf());
  auto slider = scene.Find("Label")->GetComponent<ui::Slider>();
  EXPECT_EQ(slider->maxValue(), 10);
  EXPECT_EQ(slider->value(), 4);
}

TEST(SceneFile, BadFilesNameWhereAndLeaveNothing) {
  const std::string probe = R"({"objects": [{"name": "P", "components": [{"type": "Probe", "fields": )";
  for (const auto& c : std::vector<std::pair<std::string, std::string>>{
           {"{", "is not JSON"},
           {R"({"objects": [], "n": 1e999})", "is not JSON"},  // a number no double holds
           {R"({"things": []})", "expected {\"objects\""},
           {R"({"objects": [{"tag": "x"}]})", "object 0: \"name\" must be a non-empty string"},
           {R"({"objects": [{"name": "A"}, {"name": "A"}]})", "object \"A\": the name is used twice"},
           {R"({"objects": [{"name": "C", "parent": "P"}, {"name": "P"}]})", "parent \"P\" must be listed before it"},
           {R"({"objects": [{"name": "A", "colour": 1}]})", "object \"A\": unknown key \"colour\""},
           {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "unknown component type \"Nope\""},
           {probe + R"({"speed": "fast"}}]}]})", "object \"P\", component Probe, field \"speed\": expected a number"},
           {probe + R"({"count": 1.5}}]}]})", "field \"count\": expected an integer"},
           {probe + R"({"count": 99999999999}}]}]})", "field \"count\": integer out of range"},
           {probe + R"({"colour": 1}}]}]})", "field \"colour\": no such field"},
           {probe + R"({"list": [1, "x"]}}]}]})", "field \"list\": element 1: expected an integer"},
           {probe + R"({"size": [1]}}]}]})", "field \"size\": expected an array of 2"},
           {probe + R"({"text": "Ghost"}}]}]})", "field \"text\": no object named \"Ghost\""},
           {probe + R"({"text": "P"}}]}]})", "field \"text\": object \"P\" has no Text component"},
       }) {
    Scene scene;
    try {
      SceneFile::LoadText(scene, c.first, "s.json");
      ADD_FAILURE() << "no error for " << c.first;
    } catch (const SceneFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.second), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("s.json"), std::string::npos);
    }
    EXPECT_TRUE(scene.objects().empty()) << c.first;
    // The scene is usable afterwards: a new object gets its creation step at once.
    EXPECT_TRUE(scene.CreateObject("later")->AddComponent<Probe>()->awoken);
  }
}

// What stands in the scene file's place and can't be read is named with the reason.
TEST(SceneFile, UnreadableFileIsAnError) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "folder.json");
  struct Case {
    std::filesystem::path file;
    std::string reason;
  };
  for (const auto& c : {Case{"/nonexistent/scene.json", "No such file or directory"},
                        Case{dir / "folder.json", "Is a directory"}}) {
    Scene scene;
    try {
      SceneFile::Load(scene, c.file);
      ADD_FAILURE() << c.file;
    } catch (const SceneFileError& e) {
      EXPECT_NE(std::string(e.what()).find("cannot read scene file"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.file.string() + ": " + c.reason), std::string::npos) << e.what();
    }
  }
}
