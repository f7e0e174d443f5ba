#include "rendering.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorenta::host {
namespace {

TEST(HasRenderNodeTest, OnlyARenderNodeCounts) {
  const struct {
    std::vector<std::string> devices;
    bool expected;
  } cases[] = {
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
      // A display without a GPU to draw with (a virtual machine's simple frame buffer).
      {{"card0"}, false},
      {{"by-path"}, false},
      {{}, false},
  };
  for (const auto& [devices, expected] : cases) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "vorenta-dri";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& device : devices) std::ofstream(folder / device).put('\n');
    EXPECT_EQ(hasRenderNode(folder.string()), expected) << testing::PrintToString(devices);
    std::filesystem::remove_all(folder);
  }
  EXPECT_FALSE(hasRenderNode("/nonexistent/vorenta/dri"));
}

}  // namespace
}  // namespace vorenta::host
