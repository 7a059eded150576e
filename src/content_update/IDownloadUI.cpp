#include "content_update/IDownloadUI.h"

namespace ThirdParty::DownloadSystem {

// Out of line so the type's identity lives in the library (modules cast to it).
IDownloadUI::~IDownloadUI() = default;

}  // namespace ThirdParty::DownloadSystem
