// The default shader's WGSL on the real device library, Null back end: both stages compile silently.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/runtime.h"
#include "gfx/render_device.h"
#include "gfx/shader_program.h"

namespace zt {
namespace {

TEST(DefaultShaderOnTheDevice, BothStagesCompileWithoutAMessage) {
  setenv("ZT_WEBGPU_LIBRARY", ZT_WEBGPU_LIBRARY_FILE, 1);
  RuntimeScope scope;
  GetRenderDevice().headless = true;
  CreateRenderDevice(1, 0);
  EXPECT_EQ(CompileShaderMessages(kDefaultVertexShaderWGSL), std::vector<std::string>{});
  EXPECT_EQ(CompileShaderMessages(kDefaultFragmentShaderWGSL), std::vector<std::string>{});
  // The check itself sees a broken text.
  const std::vector<std::string> broken = CompileShaderMessages("fn main( {");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken[0].rfind("error 1:", 0), 0u) << broken[0];
}

}  // namespace
}  // namespace zt
