#include "launcher/IGameStart.h"

// Out of line: the type's identity lives in the library, so a module's
// entry type casts to it across the module boundary.
IGameStart::~IGameStart() = default;
