#include "rendering.hpp"

#include <filesystem>
#include <system_error>

namespace vorenta::host {

bool hasRenderNode(const std::string& deviceFolder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(deviceFolder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace vorenta::host
