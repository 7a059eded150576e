#include "engine/Assembly.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

struct Registry {
  std::recursive_mutex loadMutex;  // serialises dlopen; a module's initialiser may load another
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Assembly>> byName;
  std::map<void*, std::shared_ptr<Assembly>> byHandle;
};

Registry& R() {
  static Registry* r = new Registry();  // never destroyed: module code outlives static teardown
  return *r;
}

// Assemblies registered on this thread while a LoadFile runs dlopen.
thread_local std::vector<std::shared_ptr<Assembly>>* t_loading = nullptr;

}  // namespace

std::shared_ptr<Object> Type::CreateInstance() const {
  if (!factory_) throw NotSupportedError("type " + fullName_ + " has no constructor without arguments");
  return factory_();
}

void Assembly::AddType(Type type) {
  std::string name = type.Name();
  if (!types_.emplace(name, std::move(type)).second)
    throw DuplicateKeyError("type " + name + " registered twice in assembly " + name_);
}

const Type* Assembly::GetType(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

detail::AssemblyRegistrar::AssemblyRegistrar(const char* name, const char* fullName, void (*fill)(Assembly&)) {
  auto assembly = std::make_shared<Assembly>(name, fullName);
  try {
    fill(*assembly);
  } catch (const std::exception& e) {
    Log::Error("assembly " + std::string(name) + " failed to register: " + e.what());
    return;
  }
  {
    // A later module with the same name replaces the earlier one for Load(name):
    // that is how a newer build of a module takes over from an older one.
    std::lock_guard lock(R().mutex);
    R().byName[assembly->Name()] = assembly;
  }
  if (t_loading) t_loading->push_back(assembly);
}

std::shared_ptr<Assembly> Assembly::LoadFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw AssemblyLoadError("assembly file not found: " + path);
  // An absolute path, so dlopen never searches the library path for a bare name.
  const std::string full = fs::absolute(path, ec).string();

  Registry& r = R();
  std::lock_guard loadLock(r.loadMutex);
  std::vector<std::shared_ptr<Assembly>> registered;
  auto* outer = std::exchange(t_loading, &registered);
  void* handle = ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
  t_loading = outer;
  if (!handle) {
    const char* err = ::dlerror();
    throw AssemblyLoadError("cannot load assembly " + path + ": " + (err ? err : "not a module"));
  }
  std::lock_guard lock(r.mutex);
  if (auto it = r.byHandle.find(handle); it != r.byHandle.end()) return it->second;
  if (registered.empty()) throw AssemblyLoadError("module " + path + " registers no assembly");
  r.byHandle[handle] = registered.front();
  return registered.front();
}

std::shared_ptr<Assembly> Assembly::Load(const std::string& name) {
  std::lock_guard lock(R().mutex);
  auto it = R().byName.find(name);
  if (it == R().byName.end()) throw AssemblyLoadError("no assembly named " + name + " is loaded");
  return it->second;
}

}  // namespace engine
