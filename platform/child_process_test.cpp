/*
 * Tests ChildProcess against real system programs (true, sh, sleep). It covers exit codes and
 * ending signals, polling without blocking, killing on destruction, the given environment and
 * output file, start failures, and this_program.
 */
#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/wait.hpp"

namespace zentimo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ChildOutput : public ::testing::Test {
 protected:
  ChildOutput() {
    std::string pattern = (fs::temp_directory_path() / "child-output-XXXXXX").string();
    // mkstemp creates and opens the file. The descriptor is closed at once because only the unique
    // path is needed.
    close(mkstemp(pattern.data()));
    path = pattern;
  }
  ~ChildOutput() override { fs::remove(path); }
  fs::path path;
};

TEST(ChildProcess, AnswersTheExitCodeOrTheSignalThatEndedIt) {
  // The shell that kills itself with SIGTERM must read 128 + 15 = 143.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"true"}, 0},
      {{"sh", "-c", "exit 3"}, 3},
      {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
  };
  for (const auto& [argv, status] : cases) {
    auto child = ChildProcess::start(argv);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait(), status) << argv.back();
    EXPECT_FALSE(child->running());
    EXPECT_EQ(child->status(), status);
  }
}

TEST(ChildProcess, IsSignalledWhileItRunsAndReapedWithoutWaiting) {
  auto child = ChildProcess::start({"sleep", "30"});
  ASSERT_TRUE(child) << child.error();
  EXPECT_TRUE(child->running());
  EXPECT_EQ(child->status(), std::nullopt);
  child->signal(SIGTERM);
  // Signal delivery is asynchronous, so running() is polled until the child has ended, for at most
  // 10 s.
  EXPECT_TRUE(wait_until([&] { return !child->running(); }, 10s));
  EXPECT_EQ(child->status(), 128 + SIGTERM);
  child->signal(SIGKILL);  // ended and reaped: nothing to signal, no other process hit
  EXPECT_EQ(child->wait(), 128 + SIGTERM);
}

TEST(ChildProcess, OneStillRunningWhenItGoesIsKilledAndReaped) {
  pid_t pid = 0;
  {
    auto child = ChildProcess::start({"sleep", "30"});
    ASSERT_TRUE(child) << child.error();
    pid = child->pid();
    // The move leaves child with pid 0. At the end of the block only moved's destructor kills and
    // reaps the sleeping process.
    auto moved = std::move(*child);  // the moved-from one owns nothing
  }
  // kill with signal 0 only checks whether the pid exists. ESRCH shows the child is gone and was
  // reaped, since an unreaped child would still answer.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the child is still there, or left unreaped";
}

TEST_F(ChildOutput, TakesTheEnvironmentAndAppendsBothStreamsToTheFile) {
  for (const char* word : {"one", "two"}) {
    auto child = ChildProcess::start({"sh", "-c", "echo \"$WORD\"; echo \"$HOME-\" >&2"},
                                     {.environment = {std::string("WORD=") + word}, .output = path});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->wait(), 0);
  }
  // HOME is absent from the given environment, so the standard-error line is just "-". Both runs
  // add to the file in order.
  EXPECT_EQ(read(path), "one\n-\ntwo\n-\n");
}

TEST(ChildProcess, AProgramThatCannotStartIsAnError) {
  auto child = ChildProcess::start({"/nonexistent/program"});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), "cannot start /nonexistent/program: No such file or directory");
  EXPECT_FALSE(ChildProcess::start({}));
}

TEST(ThisProgram, IsTheRunningExecutable) {
  auto program = this_program();
  ASSERT_TRUE(program) << program.error();
  EXPECT_TRUE(program->is_absolute());
  // Expects the test binary itself to be named platform_tests.
  EXPECT_EQ(program->filename(), "platform_tests");
}

}  // namespace
}  // namespace zentimo::platform
