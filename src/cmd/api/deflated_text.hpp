#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quon::cmd::api {

// A long text built piece by piece and held deflated (zlib, fastest level)
// until it is read back whole: what --paginate collects, JSON that packs
// several times smaller, must stay in memory until the last page is in, as
// nothing is printed when a later page fails.
class DeflatedText {
  public:
    DeflatedText();
    ~DeflatedText();
    DeflatedText(const DeflatedText&) = delete;
    DeflatedText& operator=(const DeflatedText&) = delete;

    Status append(std::string_view text);
    // Ends the text; nothing may be appended after.
    Status finish();

    // The finished text, passed to `out` in pieces in order.
    Status read(const std::function<Status(std::string_view)>& out) const;
    // The finished text in one string.
    Result<std::string> join() const;

    // Bytes appended, and bytes held for them.
    std::size_t size() const { return size_; }
    std::size_t held() const;

  private:
    Status deflateInto(int flush);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    // The deflated bytes in pieces of a fixed size: growing one buffer
    // would briefly hold two copies of them.
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
    bool finished_ = false;
};

} // namespace quon::cmd::api
