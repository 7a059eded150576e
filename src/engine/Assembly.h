#pragma once
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/Errors.h"

namespace engine {

// Root of every type a module registers, so instances can be held and cast uniformly.
class Object {
 public:
  virtual ~Object() = default;
};

struct AssemblyLoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A type of an assembly, created by name.
class Type {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;
  Type(std::string name, std::string fullName, Factory factory)
      : name_(std::move(name)), fullName_(std::move(fullName)), factory_(std::move(factory)) {}
  const std::string& Name() const { return name_; }
  const std::string& FullName() const { return fullName_; }
  // A new instance through the constructor without arguments;
  // NotSupportedError when the type has none.
  std::shared_ptr<Object> CreateInstance() const;

 private:
  std::string name_, fullName_;
  Factory factory_;
};

// A loaded code assembly: a name, a full name and its types by name.
class Assembly {
 public:
  Assembly(std::string name, std::string fullName) : name_(std::move(name)), fullName_(std::move(fullName)) {}

  // Loads a module (shared object) and returns the assembly it registered.
  // The same module loaded again gives the same assembly. Modules are never unloaded.
  static std::shared_ptr<Assembly> LoadFile(const std::string& path);
  // The registered assembly of that simple name (the one registered last).
  static std::shared_ptr<Assembly> Load(const std::string& name);

  const std::string& Name() const { return name_; }
  const std::string& FullName() const { return fullName_; }
  // The type of that name, or nullptr.
  const Type* GetType(const std::string& name) const;

  // Registration, in a module's GAMESTART_ASSEMBLY body. DuplicateKeyError for a name given twice.
  template <class T>
  void AddType(const std::string& name, const std::string& fullName = {}) {
    static_assert(std::is_base_of_v<Object, T>, "a registered type derives from engine::Object");
    Type::Factory factory;
    if constexpr (std::is_default_constructible_v<T>) factory = [] { return std::make_shared<T>(); };
    AddType(Type(name, fullName.empty() ? name : fullName, std::move(factory)));
  }
  void AddType(Type type);

 private:
  std::string name_, fullName_;
  std::map<std::string, Type> types_;
};

namespace detail {
// Made by GAMESTART_ASSEMBLY at static initialisation: builds the assembly and registers it.
struct AssemblyRegistrar {
  AssemblyRegistrar(const char* name, const char* fullName, void (*fill)(Assembly&));
};
}  // namespace detail

}  // namespace engine

// Declares the module's assembly; the body that follows adds its types:
//   GAMESTART_ASSEMBLY("Tevrin.Mono", "Tevrin.Mono, Version=1.0.0.0, ...") { assembly.AddType<GameApplction>("GameApplction"); }
#define GAMESTART_ASSEMBLY(name, fullName)                                                        \
  static void gamestart_assembly_fill_([[maybe_unused]] ::engine::Assembly& assembly);            \
  static const ::engine::detail::AssemblyRegistrar gamestart_assembly_registrar_{name, fullName, \
                                                                                 &gamestart_assembly_fill_}; \
  static void gamestart_assembly_fill_([[maybe_unused]] ::engine::Assembly& assembly)
