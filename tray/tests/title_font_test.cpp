#include "tray/title_font.hpp"

#include <gtest/gtest.h>

#include "tray/tests/tray_fixture.hpp"

namespace zentimo::tray {
namespace {

using namespace testing;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(TitleFont, SetsTheGuideOnTheMainThread) {
  TrayFixture fixture;
  CaptureStderr();
  apply_native_tray_timer_font(fixture.app);
  EXPECT_EQ(fixture.tray()->title_guide(), "");  // only scheduled
  fixture.app.run_pending();
  EXPECT_EQ(GetCapturedStderr(), "info: Applied the Testland steady test font to 1 status bar button(s)\n");
  EXPECT_EQ(fixture.tray()->title_guide(), kTrayTitleGuide);
}

TEST(TitleFont, LogsWhatWentWrong) {
  struct Case {
    const char* name;
    bool with_tray;
    const char* failing;
    std::string log;
  };
  const Case cases[] = {
      {"no tray icon", false, nullptr,
       "warning: No Testland status bar button was found for the native tray timer font\n"},
      {"font refused", true, "apply_title_font", "warning: Unable to apply the native tray timer font: refused\n"},
      {"not scheduled", true, "run_on_main_thread",
       "warning: Unable to schedule the native tray timer font: refused\n"},
  };
  for (const auto& c : cases) {
    TrayFixture fixture(c.with_tray);
    if (c.failing) fixture.app.failures.fail(c.failing, "refused");
    CaptureStderr();
    apply_native_tray_timer_font(fixture.app);
    fixture.app.run_pending();
    EXPECT_EQ(GetCapturedStderr(), c.log) << c.name;
  }
}

}  // namespace
}  // namespace zentimo::tray
