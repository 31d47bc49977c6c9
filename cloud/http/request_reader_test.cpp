/*
 * Tests RequestReader by driving it the way a connection would: `feed` loops over next(),
 * prepare() and commit(), collecting requests until a refusal or until the text and the filler run
 * out. The cases cover lines that never end, which must be refused within about one buffer of
 * bytes; Transfer-Encoding lists that must end in chunked; chunk extensions, trailers and
 * pipelined requests, read byte by byte or all at once; the header, body and malformed-request
 * refusals; and a per-route body bound that refuses a declared length before any body byte is
 * read.
 */
#include "cloud/http/request_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace zentimo::cloud::http {
namespace {

// What one feed run produced: the requests in order, the refusal that stopped it if any, and the
// bytes committed; feeding stops at a refusal, so every counted byte was fed before it.
struct Fed {
  std::vector<Request> requests;
  std::optional<Refusal> refusal;
  std::size_t bytes = 0;  // fed before the refusal
};

// Feeds `text` in pieces of at most `piece` bytes, then `filler` bytes of `fill` while the reader
// wants more, up to `filler_bytes`.
Fed feed(RequestReader& reader, std::string_view text, std::size_t piece = 1000, char fill = 'a',
         std::size_t filler_bytes = 0) {
  Fed fed;
  std::size_t filler = 0;
  while (!fed.refusal) {
    // next() is asked before any byte is fed, so a fresh reader first answers NeedMore, and a
    // reader holding a whole request returns it without new bytes.
    auto result = reader.next();
    if (auto* request = std::get_if<Request>(&result)) {
      fed.requests.push_back(std::move(*request));
      // Bytes after a request may already hold the next pipelined one, so next() is asked again
      // before anything more is fed.
      continue;
    }
    if (auto* refusal = std::get_if<Refusal>(&result)) {
      fed.refusal = *refusal;
      break;
    }
    // Both the text and the filler are spent while the reader still wants more: the run ends with
    // neither a refusal nor a further request.
    if (text.empty() && filler == filler_bytes) break;
    const auto space = reader.prepare();
    // Checks the reader's rule that prepare() never hands out an empty buffer while next() still
    // answers NeedMore.
    EXPECT_GT(space.size(), 0u);
    // Each commit is bounded by the reader's free space and by `piece`; with a piece of 1, every
    // byte is its own commit.
    std::size_t n = std::min(space.size(), piece);
    if (!text.empty()) {
      n = std::min(n, text.size());
      std::memcpy(space.data(), text.data(), n);
      text.remove_prefix(n);
    } else {
      // Filler is only fed after the whole text, up to `filler_bytes`, so it extends the last
      // unfinished line rather than starting a new request.
      n = std::min(n, filler_bytes - filler);
      std::memset(space.data(), fill, n);
      filler += n;
    }
    reader.commit(n);
    fed.bytes += n;
  }
  return fed;
}

// The header of a chunked POST; each case appends its own chunks after it.
constexpr std::string_view chunked_head = "POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";

// Each text stops inside a line and the filler keeps that line from ending. An open line after the
// header (a chunk size, an extension, a trailer) gets 400; one inside the request line or header
// gets 431.
TEST(RequestReader, LinesThatNeverEndAreRefusedWithinTheBuffer) {
  const ReadLimits limits;
  const struct {
    std::string name;
    std::string text;
    int status;
  } cases[] = {
      {"chunk extension", std::string(chunked_head) + "5;name=", 400},
      {"last chunk's extension", std::string(chunked_head) + "0;x=", 400},
      {"trailer", std::string(chunked_head) + "3\r\nabc\r\n0\r\nX-Trailer: ", 400},
      {"request line", "GET /", 431},
      {"header", "GET / HTTP/1.1\r\nX-Long: ", 431},
  };
  for (const auto& [name, text, status] : cases) {
    RequestReader reader(limits);
    const Fed fed = feed(reader, text, 4096, 'a', 64 * 1024 * 1024);
    ASSERT_TRUE(fed.refusal) << name;
    EXPECT_EQ(fed.refusal->status, status) << name;
    // With the default limits the reader must refuse after at most 20480 + 4096 = 24576 bytes,
    // however much of the 64 MiB filler remains.
    EXPECT_LE(fed.bytes, limits.buffer_bytes + 4096) << name;
  }
}

// Only a list whose last coding, across every Transfer-Encoding field, is chunked (in any case)
// frames the body; any other last coding, or an empty field, is refused with 400 and no request is
// returned.
TEST(RequestReader, TransferEncodingMustEndInChunked) {
  const struct {
    std::string encoding;
    bool accepted;
  } cases[] = {
      {"Transfer-Encoding: chunked\r\n", true},
      {"Transfer-Encoding: CHUNKED\r\n", true},
      {"Transfer-Encoding: gzip, chunked\r\n", true},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", true},
      {"Transfer-Encoding: gzip\r\n", false},
      {"Transfer-Encoding: chunked, gzip\r\n", false},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", false},
      {"Transfer-Encoding: \r\n", false},
  };
  for (const auto& [encoding, accepted] : cases) {
    RequestReader reader{ReadLimits{}};
    // The body is one 3-byte chunk, "{}" and a newline, then the last chunk.
    const std::string text = "POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\n" + encoding + "\r\n3\r\n{}\n\r\n0\r\n\r\n";
    const Fed fed = feed(reader, text);
    if (accepted) {
      ASSERT_EQ(fed.requests.size(), 1u) << encoding;
      EXPECT_EQ(fed.requests[0].body(), "{}\n") << encoding;
    } else {
      ASSERT_TRUE(fed.refusal) << encoding;
      EXPECT_EQ(fed.refusal->status, 400) << encoding;
      EXPECT_TRUE(fed.requests.empty()) << encoding;
    }
  }
}

// The first request's body comes in three chunks, the first with a quoted and a bare extension,
// and a trailer follows the last chunk; a GET and a Content-Length POST are pipelined behind it.
TEST(RequestReader, ReadsChunksExtensionsTrailersAndPipelinedRequests) {
  const std::string text = std::string(chunked_head) + "4;ext=\"quoted\";other\r\n{\"a\"\r\n2\r\n:1\r\n1\r\n}\r\n0\r\nX-T: 1\r\n\r\n" +
                           "GET /rest/v1/customers?select=* HTTP/1.1\r\nHost: x\r\n\r\n" +
                           "POST /auth/v1/otp HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
  // One byte at a time and all at once read the same.
  for (const std::size_t piece : {std::size_t{1}, text.size()}) {
    RequestReader reader{ReadLimits{}};
    const Fed fed = feed(reader, text, piece);
    ASSERT_FALSE(fed.refusal) << fed.refusal->message;
    ASSERT_EQ(fed.requests.size(), 3u);
    EXPECT_EQ(fed.requests[0].body(), R"({"a":1})");
    EXPECT_EQ(fed.requests[1].target(), "/rest/v1/customers?select=*");
    EXPECT_EQ(fed.requests[2].body(), "{}");
    // After the third request nothing is buffered and no byte of a fourth has arrived, so closing
    // here would lose nothing.
    EXPECT_TRUE(reader.idle());
  }
}

// With a 10-byte body bound, a declared 11 bytes, one chunk of hex b = 11 bytes, and two 6-byte
// chunks (12 in all) get 413; a 2000-byte field past the 1024-byte header bound gets 431; two
// differing Content-Length fields and a non-HTTP line get 400.
TEST(RequestReader, BodyAndHeaderLimits) {
  const ReadLimits small{.header_bytes = 1024, .body_bytes = 10, .buffer_bytes = 2048};
  const struct {
    std::string text;
    int status;
  } cases[] = {
      {"POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
      {std::string(chunked_head) + "b\r\n", 413},
      {std::string(chunked_head) + "6\r\nabcdef\r\n6\r\n", 413},
      {"GET / HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"NOT HTTP\r\n\r\n", 400},
  };
  for (const auto& [text, status] : cases) {
    RequestReader reader(small);
    const Fed fed = feed(reader, text);
    ASSERT_TRUE(fed.refusal) << text.substr(0, 60);
    EXPECT_EQ(fed.refusal->status, status) << text.substr(0, 60);
  }
}

// The reader takes the smaller of the route's bound and the server's, so /wide's 5000 still leaves
// 1000, and /other, which has no route bound, keeps 1000.
TEST(RequestReader, ARouteBoundRefusesABodyBeforeItIsRead) {
  ReadLimits limits;
  limits.body_bytes = 1000;
  const auto route_body_bytes = [](std::string_view target) -> std::optional<std::size_t> {
    if (target.starts_with("/small")) return 10;
    if (target.starts_with("/wide")) return 5000;  // never above the server's bound
    return std::nullopt;
  };
  const auto sized = [](std::string_view target, std::size_t length) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  const auto chunked = [](std::string_view target) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  };
  const struct {
    std::string head;
    std::string body;
    bool accepted;
  } cases[] = {
      {sized("/small", 10), std::string(10, 'b'), true},
      {sized("/small", 11), std::string(11, 'b'), false},
      {chunked("/small"), "6\r\nabcdef\r\n6\r\nabcdef\r\n0\r\n\r\n", false},
      {chunked("/small"), "6\r\nabcdef\r\n4\r\nabcd\r\n0\r\n\r\n", true},
      {sized("/other", 1000), std::string(1000, 'b'), true},
      {sized("/other", 1001), std::string(1001, 'b'), false},
      {sized("/wide", 1001), std::string(1001, 'b'), false},
  };
  for (const auto& [head, body, accepted] : cases) {
    RequestReader reader(limits, route_body_bytes);
    // The header arrives alone, so a refusal from its declared length comes before any body byte.
    const Fed fed = feed(reader, head + body, head.size());
    // The request line and the body size, which tell the failing case apart in the assertion
    // messages.
    const std::string name = head.substr(0, head.find('\r')) + " " + std::to_string(body.size());
    if (accepted) {
      ASSERT_EQ(fed.requests.size(), 1u) << name;
      continue;
    }
    ASSERT_TRUE(fed.refusal) << name;
    EXPECT_EQ(fed.refusal->status, 413) << name;
    // For a declared length the refusal comes with only the header fed: for /small with 11, bytes
    // equal head.size(). A chunked body is refused only once its chunks pass the bound, so its
    // byte count is not checked.
    if (head.find("Content-Length") != std::string::npos) {
      EXPECT_EQ(fed.bytes, head.size()) << name;
    }
  }
}

}  // namespace
}  // namespace zentimo::cloud::http
