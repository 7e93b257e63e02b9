// Text put together in a fixed buffer, for the report: it is made when
// memory may be short, and by a library that takes as little as it can
// from the C library, so it neither allocates nor calls printf.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gmem {

inline std::size_t TextLength(const char* text) noexcept {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Appends to a buffer, always terminated; what does not fit is cut off,
// as snprintf cuts it.
class TextWriter {
public:
    template <std::size_t N>
    explicit TextWriter(char (&buffer)[N]) noexcept : at_(buffer), last_(buffer + N - 1) {
        *at_ = '\0';
    }

    TextWriter& Put(char c) noexcept {
        if (at_ < last_) *at_++ = c;
        *at_ = '\0';
        return *this;
    }
    TextWriter& Put(const char* text) noexcept {
        while (*text != '\0') Put(*text++);
        return *this;
    }
    // Upper-case hex digits, at least `digits` of them (zeros in front).
    TextWriter& PutHex(std::uintmax_t value, int digits) noexcept {
        char reversed[2 * sizeof value];
        int count = 0;
        do {
            reversed[count++] = "0123456789ABCDEF"[value % 16];
            value /= 16;
        } while (value != 0);
        for (int i = count; i < digits; ++i) Put('0');
        while (count > 0) Put(reversed[--count]);
        return *this;
    }
    TextWriter& PutDecimal(long value) noexcept {
        // The magnitude as unsigned: -LONG_MIN does not fit in a long.
        unsigned long magnitude = static_cast<unsigned long>(value);
        if (value < 0) {
            Put('-');
            magnitude = 0 - magnitude;
        }
        char reversed[3 * sizeof magnitude];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count > 0) Put(reversed[--count]);
        return *this;
    }

private:
    char* at_;
    char* last_;
};

}  // namespace gmem
