#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Coroutine.h"

namespace engine {

class Scene;
class SceneObject;

// A behaviour on a scene object, called back by the scene:
// Awake when created, Start once before its first frame, Update every frame,
// OnGUI every GUI pass, OnDestroy when the object or scene goes away.
class Component : public std::enable_shared_from_this<Component> {
 public:
  virtual ~Component() = default;
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnGUI() {}
  virtual void OnDestroy() {}

  // The object this component is on; null only once the object is gone.
  std::shared_ptr<SceneObject> gameObject() const { return owner_.lock(); }
  template <class T>
  std::shared_ptr<T> GetComponent() const;

  // Starts a waiting routine on this component. Its first step runs at once
  // (an exception of that step reaches the caller); later steps run between
  // frames when their wait has passed in frame time.
  CoroutineHandle StartCoroutine(Routine routine);
  void StopAllCoroutines();
  const std::vector<CoroutineHandle>& coroutines() const { return coroutines_; }

  bool enabled = true;

 private:
  friend class SceneObject;
  friend class Scene;
  std::weak_ptr<SceneObject> owner_;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  std::vector<CoroutineHandle> coroutines_;
};

// A named, tagged object of the scene holding components and child objects.
class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  SceneObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  std::string tag = "Untagged";

  void SetActive(bool active) { active_ = active; }
  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;

  std::shared_ptr<SceneObject> parent() const { return parent_.lock(); }
  std::vector<std::shared_ptr<SceneObject>> children() const;
  Scene* scene() const { return scene_; }

  // Adds a component; its creation step runs at once, unless the scene is
  // loading, in which case it runs when the load ends (fields set first).
  template <class T, class... Args>
  std::shared_ptr<T> AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    Attach(c);
    return c;
  }
  void Attach(const std::shared_ptr<Component>& component);

  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  Scene* scene_;
  std::string name_;
  bool active_ = true;
  std::weak_ptr<SceneObject> parent_;
  std::vector<std::weak_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
};

// The scene: owns its objects and drives their components frame by frame.
// Exceptions raised by callbacks are logged at error level and kept in errors().
class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The scene most recently created and still alive.
  static Scene* Current();

  std::shared_ptr<SceneObject> CreateObject(std::string name, const std::shared_ptr<SceneObject>& parent = nullptr);
  // Objects and components made between BeginLoad and EndLoad get their
  // creation steps at EndLoad, in the order they were added.
  void BeginLoad();
  void EndLoad();

  std::shared_ptr<SceneObject> Find(const std::string& name) const;
  std::shared_ptr<SceneObject> FindWithTag(const std::string& tag) const;
  template <class T>
  std::shared_ptr<T> FindComponent() const {
    for (auto& o : objects_)
      if (auto c = o->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::shared_ptr<SceneObject>>& objects() const { return objects_; }

  // Start steps of every component that has not started yet (active objects).
  void RunStarts();
  // One frame of dt seconds: clock, pending start steps, per-frame steps,
  // due waiting routines, then the GUI pass.
  void Step(float dt);
  // One GUI pass on its own (the player's input events come before it).
  void GuiPass();

  void Destroy(const std::shared_ptr<SceneObject>& object);
  // Destroy steps of everything, then drop the objects.
  void Unload();

  const std::vector<std::string>& errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }

 private:
  friend class SceneObject;
  void OnAttach(const std::shared_ptr<Component>& component);
  template <class F>
  void Guard(F&& f, const char* where);
  // Runs step on every started, enabled component of an active object.
  template <class F>
  void ForEachRunning(F&& step, const char* where);
  void StepCoroutines();

  std::vector<std::shared_ptr<SceneObject>> objects_;
  std::vector<std::weak_ptr<Component>> pendingAwake_;
  int loading_ = 0;
  std::vector<std::string> errors_;
};

template <class T>
std::shared_ptr<T> Component::GetComponent() const {
  auto owner = owner_.lock();
  return owner ? owner->GetComponent<T>() : nullptr;
}

}  // namespace engine
