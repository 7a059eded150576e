#pragma once
#include <string>

// The game's audio tool, supplied by the game code.
class IFMODTool {
 public:
  virtual ~IFMODTool() = default;
  // Fires the audio event of that name.
  virtual void FireEvent(const std::string& EventName) = 0;
};
