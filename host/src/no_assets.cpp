// Development builds load the interface from the dev server and carry no assets.
#include "assets.hpp"

namespace vorenta::host {

AssetTable embeddedAssets() {
  return {};
}

}  // namespace vorenta::host
