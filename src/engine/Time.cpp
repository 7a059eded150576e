#include "engine/Time.h"

namespace engine {
namespace {
// Accumulated in double so a long session does not drift; exposed as float.
double g_time = 0;
float g_delta = 0;
long g_frames = 0;
}  // namespace

float Time::deltaTime() { return g_delta; }
float Time::time() { return static_cast<float>(g_time); }
long Time::frameCount() { return g_frames; }

void Time::BeginFrame(float dt) {
  if (dt < 0) dt = 0;
  g_delta = dt;
  g_time += dt;
  ++g_frames;
}

void Time::Reset() {
  g_time = 0;
  g_delta = 0;
  g_frames = 0;
}

}  // namespace engine
