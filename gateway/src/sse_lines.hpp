// Cuts the body of a server-sent-events stream into lines as its pieces arrive, and hands on
// the text after "data: " of each data line. A line ends at a line feed; it is read as UTF-8
// (ill-formed bytes become U+FFFD) and trimmed of Unicode white space at both ends; empty lines
// and lines that are no data lines are skipped, and "data: [DONE]" ends the stream.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tvq::gateway {

class SseLineSplitter {
  public:
    enum class Step {
        more,      // every complete line was handled: feed the next piece
        done,      // "data: [DONE]" arrived: whatever follows it is not read
        overflow,  // the unfinished line is longer than the limit
    };

    explicit SseLineSplitter(std::size_t max_line) : m_max_line(max_line) {}

    // Handles every line the piece completes, calling `on_data` for each data line in order.
    Step feed(std::string_view piece, const std::function<void(std::string)>& on_data);

  private:
    std::size_t m_max_line;
    std::string m_buffer;
};

}  // namespace tvq::gateway
