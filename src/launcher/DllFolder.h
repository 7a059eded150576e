#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The update's own folders under the private data folder: "Dll", the verified copies, and its
// staging folder "DllDownload". A link found in place of either folder, or of a folder or file
// in them, is removed as a link (logged), so that nothing is read, deleted, written or loaded
// through it. Errors raise engine::FileError or std::filesystem::filesystem_error. Main thread.
class DllFolder {
 public:
  static std::filesystem::path Root();     // <private data>/Dll
  static std::filesystem::path Staging();  // <private data>/DllDownload
  static std::filesystem::path Packaged();  // <packaged content>/Dll

  // Before the check of `listed`: a real "Dll" folder, no link on the way to a listed file, no
  // game module the list does not name (it would shadow the packaged one), no staging folder.
  static void PrepareCheck(const std::vector<std::string>& listed);
  // A private copy reached without a link, and a packaged copy, of `name`.
  static bool HasCopy(const std::string& name);
  static bool HasPackaged(const std::string& name);
  // Removes a private copy that failed its check.
  static void RemoveCopy(const std::string& name);
  // An empty, real staging folder with the folders that `names` need.
  static void PrepareStaging(const std::vector<std::string>& names);
  // Moves the staged `name` into place.
  static void PutInPlace(const std::string& name);
  // Removes the staging folder with whatever was left in it.
  static void DropStaging();

  // Loads the game modules of HotSyncContent::HotFixDll from their ModulePath; a module that
  // cannot be loaded is logged.
  static void LoadModules(bool privateFirst);
  // The file of module `name` to load: with `privateFirst` the private copy when it is reached
  // without a link, else the packaged copy; nullopt when neither is there.
  static std::optional<std::filesystem::path> ModulePath(const std::string& name, bool privateFirst);
};
