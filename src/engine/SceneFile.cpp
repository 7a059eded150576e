/*
 * Turns scene JSON into live objects in two passes over one parsed document. The first pass
 * creates each object, attaches its components and queues their field values; the second runs the
 * registered setters, by which time a reference can find an object anywhere in the file. Both
 * passes rely on a process-wide registry that maps type names to factories and setters, filled
 * during static initialisation for the widgets at the bottom. A guard brackets the work between
 * BeginLoad and EndLoad and empties the scene if anything throws in between.
 */
#include "engine/SceneFile.h"

#include <map>
#include <set>
#include <unordered_map>

#include "engine/Errors.h"
#include "engine/Files.h"

namespace engine {
namespace {

struct TypeEntry {
  std::type_index type;
  std::function<std::shared_ptr<Component>()> factory;
  std::map<std::string, SceneFile::Setter> fields;
};

// Two directions of one mapping: `byName` serves loading, `names` lets an error message name a C++
// type.
struct Registry {
  std::map<std::string, TypeEntry> byName;
  std::unordered_map<std::type_index, std::string> names;
};

// A function-local static is built on first use, so registrations running as static initialisers
// in other .cpp files work in whatever order those files are initialised.
Registry& Types() {
  static Registry r;
  return r;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// The result points into `o`, so it is valid only while that document lives; null means the key is
// absent, whereas a JSON null gives a non-null pointer.
const nlohmann::json* Find(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// Leaves the scene empty when a load fails half-way.
struct LoadGuard {
  Scene& scene;
  bool ok = false;
  explicit LoadGuard(Scene& s) : scene(s) { scene.BeginLoad(); }
  ~LoadGuard() {
    if (!ok) {
      scene.Unload();
      scene.EndLoad();
    }
  }
};

}  // namespace

std::shared_ptr<SceneObject> SceneFile::Context::Object(const std::string& name) const {
  if (auto o = scene_.Find(name)) return o;
  throw SceneFieldError("no object named " + Quote(name));
}

void SceneFile::RegisterType(const std::string& typeName, std::type_index type, Factory factory,
                             std::vector<Field> fields) {
  TypeEntry entry{type, std::move(factory), {}};
  // If a field name is listed twice, the later setter wins.
  for (auto& f : fields) entry.fields[f.name] = std::move(f.set);
  auto& r = Types();
  // operator[] would not compile here, because std::type_index, and so TypeEntry, has no default
  // constructor.
  r.byName.insert_or_assign(typeName, std::move(entry));
  r.names.insert_or_assign(type, typeName);
}

bool SceneFile::IsRegistered(const std::string& typeName) { return Types().byName.contains(typeName); }

std::string SceneFile::NameOf(std::type_index type) {
  auto it = Types().names.find(type);
  return it == Types().names.end() ? std::string() : it->second;
}

void SceneFile::Load(Scene& scene, const std::filesystem::path& file) {
  std::string text;
  try {
    text = files::ReadFile(file);
  } catch (const FileError& e) {
    // Rethrown as SceneFileError so that callers meet one error type for unreadable and malformed
    // files alike.
    throw SceneFileError(std::string("cannot read scene file: ") + e.what());
  }
  LoadText(scene, text, file.string());
}

void SceneFile::LoadText(Scene& scene, const std::string& text, const std::string& fileName) {
  const std::string where = "scene file " + fileName;
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // parse_error, or out_of_range for a number too big
    throw SceneFileError(where + " is not JSON: " + e.what());
  }
  const nlohmann::json* objects = root.is_object() ? Find(root, "objects") : nullptr;
  if (!objects || !objects->is_array()) throw SceneFileError(where + ": expected {\"objects\": [...]}");

  struct Pending {
    std::shared_ptr<Component> component;
    const TypeEntry* type;
    std::string typeName;
    // Points into `root`, which therefore has to outlive `pending`; null when the component has no
    // "fields" key.
    const nlohmann::json* fields;
    std::string objectName;
  };
  std::vector<Pending> pending;
  std::set<std::string> names;
  // Constructed only after the checks above, so text that is not JSON or lacks the "objects" array
  // throws before BeginLoad touches the scene.
  LoadGuard guard(scene);

  // Objects and components first, so references can point anywhere in the file.
  for (size_t i = 0; i < objects->size(); ++i) {
    const auto& o = (*objects)[i];
    // Errors give the zero-based index until the name is known: the third object is "object 2"
    // here and is quoted by name afterwards.
    std::string at = where + ", object " + std::to_string(i);
    if (!o.is_object()) throw SceneFileError(at + ": expected an object");
    const auto* name = Find(o, "name");
    if (!name || !name->is_string() || name->get<std::string>().empty())
      throw SceneFileError(at + ": \"name\" must be a non-empty string");
    const std::string objectName = name->get<std::string>();
    at = where + ", object " + Quote(objectName);
    if (!names.insert(objectName).second) throw SceneFileError(at + ": the name is used twice");

    std::shared_ptr<SceneObject> parent;
    if (const auto* p = Find(o, "parent"); p && !p->is_null()) {
      if (!p->is_string()) throw SceneFileError(at + ": \"parent\" must be an object name or null");
      // Objects are created in file order, so a parent listed later does not exist yet and is
      // reported as an error.
      parent = scene.Find(p->get<std::string>());
      if (!parent) throw SceneFileError(at + ": parent " + Quote(p->get<std::string>()) + " must be listed before it");
    }
    auto object = scene.CreateObject(objectName, parent);
    if (const auto* tag = Find(o, "tag")) {
      if (!tag->is_string()) throw SceneFileError(at + ": \"tag\" must be a string");
      object->tag = tag->get<std::string>();
    }
    if (const auto* active = Find(o, "active")) {
      if (!active->is_boolean()) throw SceneFileError(at + ": \"active\" must be true or false");
      object->SetActive(active->get<bool>());
    }
    // Unknown keys fail the load, so a misspelling such as "Tag" is not silently ignored. This has
    // to stay above the `continue` below, or objects without components would skip the check.
    for (const auto& [key, value] : o.items())
      if (key != "name" && key != "parent" && key != "tag" && key != "active" && key != "components")
        throw SceneFileError(at + ": unknown key " + Quote(key));

    const auto* components = Find(o, "components");
    if (!components) continue;
    if (!components->is_array()) throw SceneFileError(at + ": \"components\" must be an array");
    for (const auto& c : *components) {
      const auto* type = c.is_object() ? Find(c, "type") : nullptr;
      if (!type || !type->is_string()) throw SceneFileError(at + ": every component needs a \"type\" string");
      const std::string typeName = type->get<std::string>();
      auto entry = Types().byName.find(typeName);
      if (entry == Types().byName.end()) throw SceneFileError(at + ": unknown component type " + Quote(typeName));
      const auto* fields = Find(c, "fields");
      // "fields" may be left out, but an explicit null is rejected.
      if (fields && !fields->is_object())
        throw SceneFileError(at + ", component " + typeName + ": \"fields\" must be an object");
      auto component = entry->second.factory();
      // Attached before any field is set, because the second pass finds referenced components
      // through their objects.
      object->Attach(component);
      // The address of the entry stays valid because std::map nodes do not move when other types
      // are added.
      pending.push_back({component, &entry->second, typeName, fields, objectName});
    }
  }

  const Context context(scene);
  for (const auto& p : pending) {
    if (!p.fields) continue;
    // nlohmann::json keeps object keys sorted, so setters run in alphabetical order, not file
    // order: a Slider gets maxValue, then minValue, then value.
    for (const auto& [key, value] : p.fields->items()) {
      const std::string at = where + ", object " + Quote(p.objectName) + ", component " + p.typeName +
                             ", field " + Quote(key);
      auto setter = p.type->fields.find(key);
      if (setter == p.type->fields.end()) throw SceneFileError(at + ": no such field");
      try {
        setter->second(*p.component, value, context);
      } catch (const SceneFieldError& e) {
        throw SceneFileError(at + ": " + e.what());
      }
    }
  }
  // Set before EndLoad so that, if EndLoad throws, the guard does not unload the scene and call
  // EndLoad a second time.
  guard.ok = true;
  scene.EndLoad();
}

namespace {

// The engine's own widgets.
[[maybe_unused]] const bool kWidgetsRegistered = [] {
  using SF = SceneFile;
  SF::Register<ui::Text>("Text", {SF::Member("text", &ui::Text::text)});
  // maxValue and value go through the slider's setters instead of being written directly. Each is
  // read into a local first, so a value of the wrong kind throws before the setter is called.
  SF::Register<ui::Slider>(
      "Slider", {SF::Member("minValue", &ui::Slider::minValue),
                 SF::Custom<ui::Slider>("maxValue",
                                        [](ui::Slider& s, const nlohmann::json& v, const SF::Context& c) {
                                          float m = 0;
                                          SceneFieldCodec<float>::Read(m, v, c);
                                          s.setMaxValue(m);
                                        }),
                 SF::Custom<ui::Slider>("value", [](ui::Slider& s, const nlohmann::json& v, const SF::Context& c) {
                   float x = 0;
                   SceneFieldCodec<float>::Read(x, v, c);
                   s.setValue(x);
                 })});
  // With no fields registered, any key under a Button's "fields" fails as "no such field".
  SF::Register<ui::Button>("Button", {});
  SF::Register<ui::Image>("Image", {SF::Member("sprite", &ui::Image::sprite)});
  return true;
}();

}  // namespace
}  // namespace engine
