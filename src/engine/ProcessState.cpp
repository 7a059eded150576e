#include "engine/ProcessState.h"

#include "engine/GUI.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"

namespace engine {

void ResetProcessStateForTests() {
  ResetPlatformFacts();
  Time::Reset();
  // With no private data folder set this reads nothing: the store starts empty.
  PlayerPrefs::Reload();
  GUI::Reset();
  Log::SetStderr(false);
  Log::CloseFile();
}

}  // namespace engine
