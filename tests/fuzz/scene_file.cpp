// The player's scene file reader over arbitrary text, with every component type the
// player knows: a scene, or a SceneFileError with the scene left empty.
#include "common/FuzzSupport.h"
#include "engine/Platform.h"
#include "engine/SceneFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Creation steps that read packaged text find the sample package's tables.
  engine::Application::SetStreamingAssetsPath(GAMESTART_SAMPLE_PACKAGE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::Scene scene;
  try {
    engine::SceneFile::LoadText(scene, fuzz::Text(data, size));
  } catch (const engine::SceneFileError&) {
    fuzz::Check(scene.objects().empty(), "a refused scene file left objects behind");
  }
  return 0;
}
