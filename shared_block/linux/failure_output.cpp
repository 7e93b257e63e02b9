#include "failure_output.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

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

bool HasNonAscii(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
}

class Cp1251Writer {
public:
    // Plain ASCII needs no converter; loading one may fail when the process
    // is short of descriptors or memory, which is when reports happen.
    explicit Cp1251Writer(bool needed)
        : converter_(needed ? iconv_open("UTF-8", "CP1251") : NoConverter()) {}
    ~Cp1251Writer() {
        if (converter_ != NoConverter()) iconv_close(converter_);
    }
    Cp1251Writer(const Cp1251Writer&) = delete;
    Cp1251Writer& operator=(const Cp1251Writer&) = delete;

    // CP1251 has one byte per character, so any split of the text converts.
    void Write(char* data, std::size_t size) {
        char converted[4 * kChunk];
        char* in = data;
        std::size_t in_left = size;
        char* out = converted;
        std::size_t out_left = sizeof converted;
        if (converter_ != NoConverter() &&
            iconv(converter_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) {
            WriteAll(converted, sizeof converted - out_left);
        } else {
            WriteAll(data, size);
        }
    }

    static constexpr std::size_t kChunk = 256;

private:
    // iconv_open's failure value; a function, as a static member would need
    // a constructor at load.
    static iconv_t NoConverter() noexcept { return reinterpret_cast<iconv_t>(-1); }
    iconv_t converter_;
};

}  // namespace

void WriteFailureReport(const char* title, const char* text, const char* cause_line) noexcept {
    Cp1251Writer writer(HasNonAscii(title) || HasNonAscii(text));
    char chunk[Cp1251Writer::kChunk];
    std::size_t used = 0;
    auto put = [&](char c) {
        chunk[used++] = c;
        if (used == sizeof chunk) {
            writer.Write(chunk, used);
            used = 0;
        }
    };
    for (const char* p = title; *p != '\0'; ++p) put(*p);
    put('\n');
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '\r' && p[1] == '\n') continue;
        put(*p);
    }
    if (used > 0) writer.Write(chunk, used);
    if (cause_line[0] != '\0') {
        WriteAll(cause_line, std::strlen(cause_line));
        WriteAll("\n", 1);
    }
}

}  // namespace gmem
