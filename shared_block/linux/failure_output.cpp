#include "failure_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "runtime/text_writer.h"

namespace gmem {
namespace {

void WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDERR_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The code points of Windows Cyrillic (CP1251) bytes 0x80 to 0xFF; below
// them it is ASCII. 0x98, which the code page leaves undefined, is passed
// on as U+0098. A table of its own rather than iconv: loading a converter
// takes descriptors and memory, which a refused load may have run out of.
constexpr std::uint16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// One CP1251 byte as UTF-8 into `out` (room for 3); returns its length.
std::size_t Cp1251ToUtf8(unsigned char byte, char* out) {
    if (byte < 0x80) {
        out[0] = static_cast<char>(byte);
        return 1;
    }
    const unsigned code = kCp1251High[byte - 0x80];
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

// Gathers the converted text in a buffer of its own, written when full.
class Utf8Writer {
public:
    Utf8Writer() = default;
    ~Utf8Writer() { Flush(); }
    Utf8Writer(const Utf8Writer&) = delete;
    Utf8Writer& operator=(const Utf8Writer&) = delete;

    void Put(char cp1251) {
        if (used_ + kLongest > sizeof buffer_) Flush();
        used_ += Cp1251ToUtf8(static_cast<unsigned char>(cp1251), buffer_ + used_);
    }
    void Flush() {
        WriteAll(buffer_, used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kLongest = 3;  // bytes of UTF-8 per CP1251 character
    char buffer_[256];
    std::size_t used_ = 0;
};

}  // namespace

void WriteFailureReport(const char* title, const char* text, const char* cause_line) noexcept {
    Utf8Writer writer;
    for (const char* p = title; *p != '\0'; ++p) writer.Put(*p);
    writer.Put('\n');
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') continue;
        writer.Put(*p);
    }
    writer.Flush();
    if (cause_line[0] != '\0') {
        WriteAll(cause_line, TextLength(cause_line));
        WriteAll("\n", 1);
    }
}

}  // namespace gmem
