#pragma once

namespace engine {

// The frame clock. Read on the main thread; the scene advances it once per frame.
class Time {
 public:
  static float deltaTime();  // duration of the last frame, seconds
  static float time();       // seconds since start, constant within a frame
  static long frameCount();

  // Engine side: the scene calls this at the start of every frame.
  static void BeginFrame(float dt);
  // Back to zero (tests; a new scene in the same process).
  static void Reset();
};

}  // namespace engine
