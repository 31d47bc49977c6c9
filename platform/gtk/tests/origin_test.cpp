#include "platform/gtk/origin.hpp"

#include <gtest/gtest.h>

namespace zentimo::platform::gtk {
namespace {

TEST(Origin, OfAbsoluteAddresses) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"shell://localhost/desktop/", "shell://localhost"},
      {"shell://localhost", "shell://localhost"},
      {"shell://localhost?x=1", "shell://localhost"},
      {"shell://localhost#top", "shell://localhost"},
      {"SHELL://LocalHost/", "shell://localhost"},
      {"http://localhost:5173/desktop/", "http://localhost:5173"},
      {"http://localhost:5174/", "http://localhost:5174"},
      {"https://user:secret@example.com/x", "https://example.com"},
      {"https://a@b@example.com/", "https://example.com"},
      {"shell://localhost./desktop/", "shell://localhost."},
      {"http://[::1]:5173/", "http://[::1]:5173"},
      {"http://[::1]/", "http://[::1]"},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"/desktop/", ""},
      {"://localhost/", ""},
      {"shell:///desktop/", ""},
      {"shell://user@/", ""},
      {"", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

TEST(Origin, AllowedOnlyForTheListedOnes) {
  const std::vector<std::string> origins{"shell://localhost", "http://localhost:5173"};
  const std::pair<std::string_view, bool> cases[] = {
      {"shell://localhost/desktop/", true},
      {"SHELL://LOCALHOST/app/", true},
      {"shell://localhost", true},
      {"http://localhost:5173/desktop/", true},
      {"shell://evil@localhost/", true},  // user-info names no other host
      {"http://localhost:5174/desktop/", false},
      {"http://localhost/desktop/", false},
      {"https://localhost:5173/desktop/", false},
      {"shell://localhost.evil.example/", false},
      {"shell://localhost./", false},
      {"shell://localhost@evil.example/", false},
      {"shell://localhost:80/", false},
      {"http://[::1]:5173/", false},
      {"shell:localhost/desktop/", false},
      {"blob:shell://localhost/1234", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(origin_allowed(uri, origins), allowed) << uri;
}

}  // namespace
}  // namespace zentimo::platform::gtk
