/*
 * Owns scene objects and calls their components in a fixed order. objects_ holds the owning
 * pointers in creation order, while parent and child links are weak. The awoken_, started_ and
 * destroyed_ flags decide which callbacks a component still gets. Frame steps walk copies of
 * objects_ and read components by index, because callbacks may change both lists. Callback
 * failures are collected in errors_, so one does not stop the rest.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <utility>

#include "engine/GUI.h"
#include "engine/Guard.h"
#include "engine/Time.h"

namespace engine {
namespace {
// Live scenes in creation order; scenes may end in any order.
std::vector<Scene*> g_scenes;
// Frame times are float-derived; a wait due within this margin counts as passed.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

// One inactive ancestor makes the whole subtree inactive, though each child keeps its own flag. An
// object whose parent is gone counts as a root.
bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o; ) {
    if (!o->active_) return false;
    auto p = o->parent_.lock();
    o = p.get();
  }
  return true;
}

std::vector<std::shared_ptr<SceneObject>> SceneObject::children() const {
  std::vector<std::shared_ptr<SceneObject>> out;
  for (auto& w : children_)
    if (auto c = w.lock()) out.push_back(c);
  return out;
}

void SceneObject::Attach(const std::shared_ptr<Component>& component) {
  // Owner and list entry are set before OnAttach, since Awake may run there and call gameObject()
  // or GetComponent().
  component->owner_ = weak_from_this();
  components_.push_back(component);
  if (scene_) scene_->OnAttach(component);
}

CoroutineHandle Component::StartCoroutine(Routine routine) {
  auto co = std::make_shared<Coroutine>();
  co->routine = std::move(routine);
  coroutines_.push_back(co);
  // Marks this frame as used, so StepCoroutines leaves the routine alone until a later one. At
  // time 2.0 a wait of 0.5 is due at 2.5; no wait is due at 2.0, thus next frame.
  co->steppedFrame = Time::frameCount();
  if (co->routine.MoveNext()) {
    const WaitForSeconds* w = co->routine.Current();
    co->resumeAt = static_cast<double>(Time::time()) + (w ? w->seconds : 0.0);
  } else {
    co->stopped = true;
  }
  return co;
}

void Component::StopAllCoroutines() {
  // Only marks them: a routine may call this while StepCoroutines walks the list, which drops
  // stopped entries afterwards.
  for (auto& c : coroutines_) c->stopped = true;
}

Scene::Scene() { g_scenes.push_back(this); }

Scene::~Scene() {
  Unload();
  std::erase(g_scenes, this);
}

Scene* Scene::Current() { return g_scenes.empty() ? nullptr : g_scenes.back(); }

std::shared_ptr<SceneObject> Scene::CreateObject(std::string name, const std::shared_ptr<SceneObject>& parent) {
  auto o = std::make_shared<SceneObject>(this, std::move(name));
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
  }
  objects_.push_back(o);
  return o;
}

void Scene::BeginLoad() { ++loading_; }

void Scene::EndLoad() {
  if (loading_ > 0 && --loading_ == 0) {
    // Loads nest: after two BeginLoad calls only the second EndLoad gets here. The list is moved
    // out because an Awake may begin another load and refill it.
    auto pending = std::move(pendingAwake_);
    pendingAwake_.clear();
    // A load that failed unloads its objects first: their components get no creation step.
    for (auto& w : pending)
      if (auto c = w.lock(); c && !c->awoken_ && !c->destroyed_) {
        c->awoken_ = true;
        Guard([&] { c->Awake(); }, "Awake");
      }
  }
}

void Scene::OnAttach(const std::shared_ptr<Component>& component) {
  if (loading_ > 0) {
    pendingAwake_.push_back(component);
    return;
  }
  component->awoken_ = true;
  Guard([&] { component->Awake(); }, "Awake");
}

std::shared_ptr<SceneObject> Scene::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (o->name() == name) return o;
  return nullptr;
}

std::shared_ptr<SceneObject> Scene::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (o->tag == tag) return o;
  return nullptr;
}

template <class F>
void Scene::Guard(F&& f, const char* where) {
  if (auto error = Guarded(where, std::forward<F>(f))) errors_.push_back(std::move(*error));
}

void Scene::RunStarts() {
  // Walks copies of the object list, since a callback may create or destroy
  // objects; objects created by a start step start in this call too.
  for (bool startedAny = true; startedAny;) {
    // Repeats until a pass starts nothing. If A's Start creates B, pass one starts A, pass two B,
    // and pass three ends the loop.
    startedAny = false;
    const auto snapshot = objects_;
    for (auto& o : snapshot) {
      if (!o->activeInHierarchy()) continue;
      for (size_t j = 0; j < o->components_.size(); ++j) {
        auto c = o->components_[j];
        if (c->started_ || c->destroyed_ || !c->awoken_ || !c->enabled) continue;
        c->started_ = true;
        startedAny = true;
        Guard([&] { c->Start(); }, "Start");
      }
    }
  }
}

void Scene::StepCoroutines() {
  const double now = Time::time();
  const long frame = Time::frameCount();
  const auto snapshot = objects_;
  for (auto& o : snapshot) {
    for (size_t j = 0; j < o->components_.size(); ++j) {
      auto c = o->components_[j];
      if (c->destroyed_) continue;
      // A routine started or stepped in this frame waits at least for the next one.
      for (size_t k = 0; k < c->coroutines_.size(); ++k) {
        // The copy keeps the routine alive if its own step destroys the component, which clears
        // coroutines_.
        auto co = c->coroutines_[k];
        if (co->stopped || co->steppedFrame == frame || co->resumeAt > now + kTimeEpsilon) continue;
        co->steppedFrame = frame;
        bool more = false;
        Guard([&] { more = co->routine.MoveNext(); }, "coroutine");
        if (!more) {
          co->stopped = true;
        } else {
          const WaitForSeconds* w = co->routine.Current();
          // Counts from this frame, not the old due time: due at 2.5 but run at 2.6, a 0.5 wait
          // ends at 3.1.
          co->resumeAt = now + (w ? w->seconds : 0.0);
        }
      }
      std::erase_if(c->coroutines_, [](const CoroutineHandle& h) { return h->stopped; });
    }
  }
}

void Scene::Step(float dt) {
  Time::BeginFrame(dt);
  // Comes before the updates because ForEachRunning skips components not yet started. One added
  // during Update waits for the next RunStarts.
  RunStarts();
  ForEachRunning([](Component& c) { c.Update(); }, "Update");
  StepCoroutines();
  GuiPass();
}

void Scene::GuiPass() {
  GUI::BeginPass();
  ForEachRunning([](Component& c) { c.OnGUI(); }, "OnGUI");
  GUI::EndPass();
}

template <class F>
void Scene::ForEachRunning(F&& step, const char* where) {
  // A copy: a step may destroy objects (their components are then marked destroyed).
  const auto snapshot = objects_;
  for (auto& o : snapshot) {
    if (!o->activeInHierarchy()) continue;
    for (size_t j = 0; j < o->components_.size(); ++j) {
      auto c = o->components_[j];
      if (!c->started_ || c->destroyed_ || !c->enabled) continue;
      Guard([&] { step(*c); }, where);
    }
  }
}

void Scene::Destroy(const std::shared_ptr<SceneObject>& object) {
  if (!object) return;
  // Children go first. children() returns a copy, as each nested call erases its entry from
  // children_.
  for (auto& child : object->children()) Destroy(child);
  // Index loop: a destroy step may add a component to its own object.
  for (size_t j = 0; j < object->components_.size(); ++j) {
    auto c = object->components_[j];
    if (c->destroyed_) continue;
    // Set before OnDestroy, so a nested Destroy of the same object does not call it twice.
    c->destroyed_ = true;
    c->coroutines_.clear();
    Guard([&] { c->OnDestroy(); }, "OnDestroy");
  }
  if (auto parent = object->parent())
    std::erase_if(parent->children_, [&](const std::weak_ptr<SceneObject>& w) { return w.lock() == object; });
  std::erase(objects_, object);
}

void Scene::Unload() {
  while (!objects_.empty()) {
    // Roots first; Destroy takes their children along.
    auto root = std::find_if(objects_.begin(), objects_.end(), [](auto& o) { return !o->parent(); });
    // No root is found when every remaining object has a live parent, such as one in another
    // scene; taking the front keeps the loop moving.
    Destroy(root != objects_.end() ? *root : objects_.front());
  }
}

}  // namespace engine
