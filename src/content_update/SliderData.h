#pragma once
#include <functional>

#include "engine/Assembly.h"

namespace ThirdParty::DownloadSystem {

// A progress source for the loading screen's bar. The maker sets both fields
// before handing it over and keeps it; the screen only holds a reference.
class SliderData : public engine::Object {
 public:
  float maxValue = 0;
  // Asked for once per frame on the main thread; must be safe while workers run.
  std::function<float()> CcurrValue;
};

}  // namespace ThirdParty::DownloadSystem
