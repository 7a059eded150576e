#pragma once
#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Errors.h"
#include "engine/Geometry.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/ui/Widgets.h"

namespace engine {

// A scene file that cannot be read or does not fit the registered types; the
// message names the object, the component and the field.
struct SceneFileError : FormatError {
  using FormatError::FormatError;
};

// Reads a scene from JSON:
//   {"objects": [{"name": "Root", "tag": "Untagged", "active": true, "parent": null,
//                 "components": [{"type": "Text", "fields": {"text": "hi"}}]}, ...]}
// Object names are unique; a parent is listed before its children. Components
// are made by registered type name and their fields set from the file before
// any creation step runs. Fields: numbers, bools, strings, enums (as integers),
// vectors ([..] of a field kind), references to another object's component
// (that object's name, or null), and names of sprites and shader collections.
//
// Registering a component type, in its own .cpp:
//   [[maybe_unused]] const bool registered = engine::SceneFile::Register<Foo>(
//       "Foo", {engine::SceneFile::Member("speed", &Foo::speed),
//               engine::SceneFile::Member("target", &Foo::target)});
// A field kind of your own: specialise engine::SceneFieldCodec<T> with
//   static void Read(T& out, const nlohmann::json& value, const SceneFile::Context& context);
// throwing SceneFieldError for a value that does not fit.
class SceneFile {
 public:
  // Looks up objects by name while fields are set.
  class Context {
   public:
    explicit Context(const Scene& scene) : scene_(scene) {}
    // Throws SceneFieldError when there is none.
    std::shared_ptr<SceneObject> Object(const std::string& name) const;
    const Scene& scene() const { return scene_; }

   private:
    const Scene& scene_;
  };

  using Setter = std::function<void(Component&, const nlohmann::json&, const Context&)>;
  struct Field {
    std::string name;
    Setter set;
  };

  template <class T, class M>
  static Field Member(std::string name, M T::*member);
  // A field set through code (e.g. a property with a setter).
  template <class T>
  static Field Custom(std::string name, std::function<void(T&, const nlohmann::json&, const Context&)> set);

  // Registers (or replaces) a component type under a name; returns true.
  template <class T>
  static bool Register(const std::string& typeName, std::vector<Field> fields);
  static bool IsRegistered(const std::string& typeName);
  // The registered name of a component type; empty when not registered.
  static std::string NameOf(std::type_index type);

  // Builds the file's objects into `scene`; the creation steps run at the end.
  // Throws SceneFileError; the scene is then left empty.
  static void Load(Scene& scene, const std::filesystem::path& file);
  static void LoadText(Scene& scene, const std::string& text, const std::string& fileName = "scene");

 private:
  using Factory = std::function<std::shared_ptr<Component>()>;
  static void RegisterType(const std::string& typeName, std::type_index type, Factory factory,
                           std::vector<Field> fields);
};

// A value that does not fit its field; SceneFile adds where it was.
struct SceneFieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <class T, class = void>
struct SceneFieldCodec;

template <>
struct SceneFieldCodec<bool> {
  static void Read(bool& out, const nlohmann::json& v, const SceneFile::Context&) {
    if (!v.is_boolean()) throw SceneFieldError("expected true or false");
    out = v.get<bool>();
  }
};

template <class T>
struct SceneFieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Read(T& out, const nlohmann::json& v, const SceneFile::Context&) {
    if (!v.is_number_integer()) throw SceneFieldError("expected an integer");
    const bool fits = v.is_number_unsigned()
                          ? std::in_range<T>(v.get<std::uint64_t>())
                          : std::in_range<T>(v.get<std::int64_t>());
    if (!fits) throw SceneFieldError("integer out of range");
    out = v.get<T>();
  }
};

template <class T>
struct SceneFieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static void Read(T& out, const nlohmann::json& v, const SceneFile::Context&) {
    if (!v.is_number()) throw SceneFieldError("expected a number");
    out = v.get<T>();
  }
};

template <class T>
struct SceneFieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void Read(T& out, const nlohmann::json& v, const SceneFile::Context& c) {
    std::underlying_type_t<T> n{};
    SceneFieldCodec<std::underlying_type_t<T>>::Read(n, v, c);
    out = static_cast<T>(n);
  }
};

template <>
struct SceneFieldCodec<std::string> {
  static void Read(std::string& out, const nlohmann::json& v, const SceneFile::Context&) {
    if (!v.is_string()) throw SceneFieldError("expected a string");
    out = v.get<std::string>();
  }
};

template <class T>
struct SceneFieldCodec<std::optional<T>> {
  static void Read(std::optional<T>& out, const nlohmann::json& v, const SceneFile::Context& c) {
    if (v.is_null()) return out.reset();
    T value{};
    SceneFieldCodec<T>::Read(value, v, c);
    out = std::move(value);
  }
};

template <class T>
struct SceneFieldCodec<std::vector<T>> {
  static void Read(std::vector<T>& out, const nlohmann::json& v, const SceneFile::Context& c) {
    if (!v.is_array()) throw SceneFieldError("expected an array");
    std::vector<T> values(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      try {
        SceneFieldCodec<T>::Read(values[i], v[i], c);
      } catch (const SceneFieldError& e) {
        throw SceneFieldError("element " + std::to_string(i) + ": " + e.what());
      }
    }
    out = std::move(values);
  }
};

template <class T, size_t N>
struct SceneFieldCodec<std::array<T, N>> {
  static void Read(std::array<T, N>& out, const nlohmann::json& v, const SceneFile::Context& c) {
    if (!v.is_array() || v.size() != N) throw SceneFieldError("expected an array of " + std::to_string(N));
    std::array<T, N> values{};
    for (size_t i = 0; i < N; ++i) SceneFieldCodec<T>::Read(values[i], v[i], c);
    out = values;
  }
};

template <>
struct SceneFieldCodec<Vector2> {
  static void Read(Vector2& out, const nlohmann::json& v, const SceneFile::Context& c) {
    std::array<float, 2> xy{};
    SceneFieldCodec<std::array<float, 2>>::Read(xy, v, c);
    out = {xy[0], xy[1]};
  }
};

// A reference to the component of type C on the named object; null for none.
template <class C>
struct SceneFieldCodec<std::shared_ptr<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static void Read(std::shared_ptr<C>& out, const nlohmann::json& v, const SceneFile::Context& c) {
    if (v.is_null()) return out.reset();
    if (!v.is_string()) throw SceneFieldError("expected the name of an object, or null");
    auto object = c.Object(v.get<std::string>());
    auto component = object->GetComponent<C>();
    if (!component) {
      std::string type = SceneFile::NameOf(typeid(C));
      throw SceneFieldError("object \"" + object->name() + "\" has no " + (type.empty() ? "matching" : type) +
                            " component");
    }
    out = std::move(component);
  }
};

// Named assets: a new collection or sprite of that name; null for none.
template <class T>
struct SceneFieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_same_v<T, ShaderVariantCollection> ||
                                                            std::is_same_v<T, ui::Sprite>>> {
  static void Read(std::shared_ptr<T>& out, const nlohmann::json& v, const SceneFile::Context&) {
    if (v.is_null()) return out.reset();
    if (!v.is_string()) throw SceneFieldError("expected a name, or null");
    if constexpr (std::is_same_v<T, ui::Sprite>)
      out = std::make_shared<ui::Sprite>(ui::Sprite{v.get<std::string>()});
    else
      out = std::make_shared<ShaderVariantCollection>(v.get<std::string>());
  }
};

template <class T, class M>
SceneFile::Field SceneFile::Member(std::string name, M T::*member) {
  return {std::move(name), [member](Component& c, const nlohmann::json& v, const Context& ctx) {
            SceneFieldCodec<M>::Read(static_cast<T&>(c).*member, v, ctx);
          }};
}

template <class T>
SceneFile::Field SceneFile::Custom(std::string name,
                                   std::function<void(T&, const nlohmann::json&, const Context&)> set) {
  return {std::move(name), [set = std::move(set)](Component& c, const nlohmann::json& v, const Context& ctx) {
            set(static_cast<T&>(c), v, ctx);
          }};
}

template <class T>
bool SceneFile::Register(const std::string& typeName, std::vector<Field> fields) {
  static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>);
  RegisterType(typeName, typeid(T), [] { return std::make_shared<T>(); }, std::move(fields));
  return true;
}

}  // namespace engine
