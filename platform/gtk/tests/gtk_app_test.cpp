// The parts of the GTK backend that need no display.
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/gtk/gtk_app.hpp"

namespace zentimo::platform {
namespace {

// Children of this process that have ended but were never waited for.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    std::istringstream(line.substr(line.rfind(')') + 1)) >> state >> parent;
    if (state == 'Z' && parent == getpid()) ++zombies;
  }
  return zombies;
}

TEST(GtkApp, StartedProgramsAreReapedAndMissingOnesSaySo) {
  auto app = create_gtk_app({});
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app->start_program({"true"}));
  // The main loop collects them; give it up to ten seconds.
  for (int wait = 0; wait < 1000 && zombie_children() > 0; ++wait) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(zombie_children(), 0);
  auto missing = app->start_program({"/nonexistent/zentimo-sound-player", "sound.oga"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
}

TEST(GtkApp, OwnedThreadsAreJoinedWhenItGoesAway) {
  std::atomic<bool> stopped{false};
  {
    auto app = create_gtk_app({});
    ASSERT_TRUE(app->spawn("worker", [&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stopped = true;
    }));
  }
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace zentimo::platform
