/*
 * Runs the gmem tool for the tests and turns its dump back into bytes. Output goes from the run,
 * with carriage returns removed, through a split into lines to the row reader. That reader checks
 * each row's offset, spacing of blank columns and character column against the hex, so a dump is
 * accepted only if its parts agree.
 */
#include "tool_test_support.h"

#include <algorithm>

namespace gmem::tool_test {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Uppercase digits are refused on purpose of the format: a dump that prints 4A instead of 4a
    // does not parse.
    return -1;
}

bool ReadHex(const std::string& digits, std::size_t& value) {
    value = 0;
    for (char c : digits) {
        const int digit = HexValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<std::size_t>(digit);
    }
    // An empty string has no bad digit to stop the loop, so it is refused here.
    return !digits.empty();
}

// One row: "OOOOOOOO: " then eight columns of two bytes, two spaces and
// the characters.
bool ReadRow(const std::string& row, std::size_t offset, std::string& bytes) {
    // Eight columns of four digits and the seven spaces between them make 39, which puts the
    // characters at position 51.
    const std::size_t hex_start = 10, hex_width = 39, text_start = hex_start + hex_width + 2;
    std::size_t row_offset = 0;
    if (row.size() <= text_start || row.compare(8, 2, ": ") != 0) return false;
    if (!ReadHex(row.substr(0, 8), row_offset) || row_offset != offset) return false;
    const std::string text = row.substr(text_start);
    if (text.size() > 16) return false;
    for (std::size_t i = 0; i < 16; ++i) {
        // i / 2 adds the space after every second byte: byte 1 sits at 12, byte 2 at 15 and byte
        // 15 at 47.
        const std::size_t at = hex_start + i * 2 + i / 2;
        const std::string hex = row.substr(at, 2);
        std::size_t value = 0;
        // The character column's length says how many bytes the row holds; past it the hex must be
        // blank padding.
        if (i >= text.size()) {
            if (hex != "  ") return false;
            continue;
        }
        if (!ReadHex(hex, value)) return false;
        // 0x41 must show as A and 0x0a as a dot. A dot alone is ambiguous, so the byte is taken
        // from the hex.
        const char shown = value >= 0x20 && value < 0x7f ? static_cast<char>(value) : '.';
        if (text[i] != shown) return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

}  // namespace

std::string Tool() { return support::SiblingProgram("gmem"); }

support::ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    support::ProgramResult result = support::RunProgram(argv);
    for (std::string* text : {&result.out, &result.err}) {
        // Windows programs may end lines with "\r\n"; dropping the "\r" lets the same expectations
        // serve there.
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    }
    return result;
}

support::ProgramResult Gmem(const std::vector<std::string>& args) { return Run(Tool(), args); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's end, and a final newline adds no empty
        // line: "a\n\nb\n" gives "a", "" and "b".
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool ReadDump(const std::vector<std::string>& rows, std::string& bytes) {
    bytes.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!ReadRow(rows[i], i * 16, bytes)) return false;
        // Only the last row may be short. 1000 bytes make 62 full rows and one of eight.
        if (i + 1 < rows.size() && bytes.size() != (i + 1) * 16) return false;
    }
    return true;
}

std::string BlockWith(std::string bytes, std::size_t offset, const std::string& text) {
    // The length stays the same as long as the text fits; running past the end would lengthen the
    // string, and an offset beyond it throws.
    return bytes.replace(offset, text.size(), text);
}

}  // namespace gmem::tool_test
