/*
 * Buffers stream bytes until a line feed completes a line, then decodes and trims that line and
 * passes its data text to the callback. Only whole lines are decoded, so a character split between
 * two pieces is rejoined first.
 */
#include "sse_lines.hpp"

#include "text_decode.hpp"

namespace tvq::gateway {

SseLineSplitter::Step SseLineSplitter::feed(std::string_view piece,
                                            const std::function<void(std::string)>& on_data) {
    m_buffer.append(piece);
    std::size_t start = 0;
    // Only the new bytes can hold a line feed the buffer did not have before.
    std::size_t scan = m_buffer.size() - piece.size();
    while (true) {
        const std::size_t lf = m_buffer.find('\n', scan);
        if (lf == std::string::npos)
            break;
        const std::string line =
            decode_utf8_lossy(std::string_view(m_buffer).substr(start, lf - start));
        start = scan = lf + 1;
        const std::string_view trimmed = trim_unicode_whitespace(line);
        if (trimmed.empty())
            continue;
        if (trimmed == "data: [DONE]")
            return Step::done;
        if (trimmed.starts_with("data: "))
            on_data(std::string(trimmed.substr(6)));
    }
    // Only the unfinished tail is left to measure, so a long line that arrives complete is no
    // overflow.
    m_buffer.erase(0, start);
    return m_buffer.size() > m_max_line ? Step::overflow : Step::more;
}

}  // namespace tvq::gateway
