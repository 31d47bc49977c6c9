/*
 * Tests the XDG autostart entry: how its path is resolved from an injected environment, the exact
 * desktop-entry text including how the program path is quoted and escaped in Exec, and how
 * set_autostart writes, replaces and removes the file in a temporary config home. Each test passes
 * its own Getenv built from a map, so no real environment variable is read. The folder fixture
 * makes a fresh directory per test and deletes it afterwards.
 */
#include "platform/autostart.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>

namespace zentimo::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kId = "org.example.App";

// The map is captured by value, so the returned Getenv owns its strings and the c_str() pointers
// it answers stay valid as long as the function object lives. A name missing from the map answers
// null, like a variable that is not set.
Getenv environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// Reads the whole file through rdbuf; a missing file gives an empty string rather than an error.
std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every entry in these tests has the same name, identifier and argument; only the program path
// varies.
AutostartEntry zentimo_at(std::string_view program) {
  return {.name = "Zentimo", .identifier = kId, .program = program, .argument = "--autostarted"};
}

TEST(Autostart, TheFolderComesFromTheXdgConfigHome) {
  // An absolute XDG_CONFIG_HOME wins over HOME; an empty or relative one ("cfg") falls back to
  // HOME/.config.
  const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/autostart/org.example.App.desktop"},
      {{{"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/autostart/org.example.App.desktop"},
      {{{"HOME", "/home/u"}}, "/home/u/.config/autostart/org.example.App.desktop"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/autostart/org.example.App.desktop"},
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}}, "/home/u/.config/autostart/org.example.App.desktop"},
  };
  for (const auto& [variables, expected] : cases) {
    auto path = autostart_entry_path(environment(variables), kId);
    ASSERT_TRUE(path) << expected;
    EXPECT_EQ(path->string(), expected);
  }
  // No usable folder: no variables at all, a relative HOME, or only a relative XDG_CONFIG_HOME.
  // Each must fail with the same text.
  for (const auto& variables : {std::map<std::string, std::string>{}, {{"HOME", "home"}}, {{"XDG_CONFIG_HOME", "x"}}}) {
    auto path = autostart_entry_path(environment(variables), kId);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), "neither XDG_CONFIG_HOME nor HOME names a folder, so there is no autostart folder");
  }
}

TEST(Autostart, TheEntryRunsTheProgramWithItsArgument) {
  auto text = autostart_entry_text(zentimo_at("/usr/bin/zentimo"));
  ASSERT_TRUE(text) << text.error();
  // Compared byte for byte, so the key order and the trailing newline on every line matter.
  EXPECT_EQ(*text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Zentimo\n"
            "Comment=Starts Zentimo in the tray when you log in\n"
            "Exec=/usr/bin/zentimo --autostarted\n"
            "Icon=org.example.App\n"
            "Terminal=false\n");

  // Quoted as the Exec key wants it; then "%" and "\" doubled as every value wants them.
  const std::pair<std::string_view, std::string_view> programs[] = {
      {"/opt/zentimo-0.2/bin/zentimo", "Exec=/opt/zentimo-0.2/bin/zentimo --autostarted\n"},
      {"/home/me/My Apps/zentimo", "Exec=\"/home/me/My Apps/zentimo\" --autostarted\n"},
      {R"(/tmp/a"b$c`d\e%f)", R"(Exec="/tmp/a\\"b\\$c\\`d\\\\e%%f" --autostarted)" "\n"},
      {"/tmp/caf\xc3\xa9/zentimo", "Exec=\"/tmp/caf\xc3\xa9/zentimo\" --autostarted\n"},
  };
  for (const auto& [program, exec] : programs) {
    auto text = autostart_entry_text(zentimo_at(program));
    ASSERT_TRUE(text) << program;
    EXPECT_NE(text->find(exec), std::string::npos) << *text;
  }
  // A newline or a tab cannot be written into a one-line key, so the text is refused with an error
  // instead.
  for (std::string_view program : {"/tmp/a\nb", "/tmp/a\tb"}) {
    auto text = autostart_entry_text(zentimo_at(program));
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().find("cannot go into a desktop entry"), std::string::npos);
  }
}

// Gives each test a directory made by mkdtemp under the system temp folder. It serves as
// XDG_CONFIG_HOME, so set() writes into root/autostart and the destructor removes everything.
class AutostartFolder : public ::testing::Test {
 protected:
  AutostartFolder() {
    std::string pattern = (fs::temp_directory_path() / "autostart-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer and returns that buffer, which is
    // then copied into root.
    root = mkdtemp(pattern.data());
  }
  ~AutostartFolder() override { fs::remove_all(root); }
  Result<std::string> set(bool on) {
    return set_autostart(on, zentimo_at("/usr/bin/zentimo"), environment({{"XDG_CONFIG_HOME", root}}));
  }
  std::vector<fs::path> files() {
    std::vector<fs::path> found;
    // Before the first "on" the autostart folder may not exist; that reads as no files rather than
    // an error.
    if (fs::exists(folder())) std::ranges::copy(fs::directory_iterator(folder()), std::back_inserter(found));
    return found;
  }
  fs::path folder() const { return fs::path(root) / "autostart"; }
  fs::path entry() const { return folder() / "org.example.App.desktop"; }
  std::string root;
};

TEST_F(AutostartFolder, OnWritesTheEntryAndOffRemovesItEachAsOftenAsAsked) {
  // Turning off before any entry exists still succeeds and reports that there was none.
  auto off = set(false);
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(*off, "Autostart off: there was no " + entry().string());
  EXPECT_TRUE(files().empty());

  // Two rounds show that turning on can be repeated: the second write replaces the first and
  // leaves exactly one file.
  for (int round = 0; round < 2; ++round) {
    auto on = set(true);
    ASSERT_TRUE(on) << on.error();
    EXPECT_EQ(*on, "Autostart on: " + entry().string() + " starts Zentimo when you log in");
    EXPECT_EQ(files(), std::vector{entry()});  // one entry, nothing half-written beside it
    EXPECT_EQ(read(entry()), *autostart_entry_text(zentimo_at("/usr/bin/zentimo")));
  }

  // An entry edited by hand is replaced whole.
  std::ofstream(entry()) << "[Desktop Entry]\nHidden=true\n";
  ASSERT_TRUE(set(true));
  EXPECT_EQ(read(entry()), *autostart_entry_text(zentimo_at("/usr/bin/zentimo")));

  off = set(false);
  ASSERT_TRUE(off) << off.error();
  EXPECT_EQ(*off, "Autostart off: removed " + entry().string());
  EXPECT_TRUE(files().empty());
  // A second "off" after the removal again succeeds with the "there was no" line.
  off = set(false);
  ASSERT_TRUE(off);
  EXPECT_EQ(*off, "Autostart off: there was no " + entry().string());
}

TEST_F(AutostartFolder, AFolderThatCannotBeMadeIsAnErrorAndLeavesNothing) {
  // A plain file where the autostart folder belongs makes creating the folder fail. The error must
  // name the entry path, and the file's content must stay untouched.
  std::ofstream(folder()) << "a file where the folder belongs";
  auto on = set(true);
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().starts_with("cannot write " + entry().string() + ": ")) << on.error();
  EXPECT_EQ(read(folder()), "a file where the folder belongs");

  // An entry that is a folder cannot be replaced; nothing is left beside it.
  fs::remove(folder());
  fs::create_directories(entry() / "inside");
  on = set(true);
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().starts_with("cannot write " + entry().string() + ": ")) << on.error();
  // After the failed write the folder still holds only that directory.
  EXPECT_EQ(files(), std::vector{entry()});
  // The entry is a non-empty directory, so removing it fails too, and the error names the entry.
  auto off = set(false);
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().starts_with("cannot remove " + entry().string() + ": ")) << off.error();
}

}  // namespace
}  // namespace zentimo::platform
