#include "command_line.h"

#include <utility>

#include <gmem.h>


namespace gmem::tool {
namespace {

constexpr std::size_t kBlockSize = GMEM_BLOCK_SIZE;

// The letters are valued first and the base is checked last: 'f' gives 15, which is a digit in
// base 16 but -1 in base 10. Any other character stays -1.
int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

bool HasHexPrefix(const std::string& text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Reads `digits` in `base`. False when empty or when anything but a digit
// is there; a value above `cap` reads as cap + 1, so no number overflows.
bool ReadDigits(const std::string& digits, int base, std::size_t cap, std::size_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0) return false;
        value = value * static_cast<std::size_t>(base) + static_cast<std::size_t>(digit);
        // Once above the cap, the value stays above it, since later digits only multiply and add.
        // With cap 0xff, "1ff" goes 1, 31, 511 and is cut to 256; one more digit would lift it
        // again and be cut back to 256.
        if (value > cap) value = cap + 1;
    }
    return true;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

ParsedCommand Error(const std::string& message) {
    ParsedCommand parsed;
    parsed.error = message;
    return parsed;
}

ParsedCommand Ok(Command command) {
    ParsedCommand parsed;
    parsed.ok = true;
    parsed.command = std::move(command);
    return parsed;
}

}  // namespace

// Returns an empty string when the bytes fit. The end is exclusive, so in a block of 1000 bytes, 2
// bytes at offset 998 end at 1000 and fit, while 3 end at 1001 and do not.
std::string FitError(std::size_t offset, std::size_t count) {
    const std::size_t end = offset + count;
    if (end <= kBlockSize) return "";
    return std::to_string(count) + " bytes at offset " + std::to_string(offset) + " would end at " +
           std::to_string(end) + ", past the block's " + std::to_string(kBlockSize) + " bytes";
}

bool ParseOffset(const std::string& text, std::size_t& offset, std::string& error) {
    const bool hex = HasHexPrefix(text);
    std::size_t value = 0;
    // A bare "0x" leaves no digits and is refused here, as is a minus sign. Hex digits need the
    // prefix: "3e7" is an error, "0x3e7" is 999.
    if (!ReadDigits(hex ? text.substr(2) : text, hex ? 16 : 10, kBlockSize, value)) {
        error = Quoted(text) + " is not an offset: give it in decimal, or in hex after 0x";
        return false;
    }
    if (value >= kBlockSize) {
        error = "offset " + text + " is outside the block: offsets go from 0 to " +
                std::to_string(kBlockSize - 1);
        return false;
    }
    // Set only on success; a refused text leaves the caller's offset as it was.
    offset = value;
    return true;
}

bool ParseByte(const std::string& text, unsigned char& byte, std::string& error) {
    std::size_t value = 0;
    // Always base 16, with or without the prefix, unlike an offset: "10" is the byte 16. Leading
    // zeros do no harm, so "041" is 0x41.
    if (!ReadDigits(HasHexPrefix(text) ? text.substr(2) : text, 16, 0xff, value)) {
        error = Quoted(text) + " is not a byte: give it in hex, 00 to ff";
        return false;
    }
    if (value > 0xff) {
        error = "byte " + text + " is more than ff";
        return false;
    }
    byte = static_cast<unsigned char>(value);
    return true;
}

const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& row : Commands()) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

ParsedCommand ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return Error("no command given");
    const std::string& name = args[0];
    std::vector<std::string> rest = args;
    // COMMAND --help (or -h): help COMMAND; --help [COMMAND]: help [COMMAND].
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h") && IsCommand(name)) rest = {"help", name};
    if (name == "--help" || name == "-h") rest[0] = "help";
    if (name == "--version") {
        if (args.size() > 1) return Error(name + " takes no arguments");
        ParsedCommand parsed = Ok(Command());
        parsed.command.name = name;
        parsed.command.run = RunVersion;
        return parsed;
    }
    const CommandRow* row = FindCommand(rest[0]);
    if (row == nullptr) {
        return Error((!name.empty() && name[0] == '-' ? "unknown option " : "unknown command ") + Quoted(name));
    }
    ParsedCommand parsed = row->parse(rest);
    parsed.command.name = row->name;
    parsed.command.run = row->run;
    return parsed;
}

// write OFFSET BYTE... | write OFFSET --string TEXT
ParsedCommand ParseWrite(const std::vector<std::string>& args) {
    if (args.size() < 2) return Error("write needs an OFFSET");
    Command command;
    std::string error;
    if (!ParseOffset(args[1], command.offset, error)) return Error(error);
    if (args.size() == 2) return Error("write needs bytes after OFFSET, or --string TEXT");
    if (args[2] == "--string") {
        if (args.size() == 3) return Error("--string needs a TEXT after it");
        if (args.size() > 4) return Error("--string takes one TEXT and nothing after it (quote a TEXT with spaces)");
        if (args[3].empty()) return Error("--string needs a TEXT that is not empty");
        command.bytes.assign(args[3].begin(), args[3].end());
        command.text_argument = 3;
    } else {
        for (std::size_t i = 2; i < args.size(); ++i) {
            unsigned char byte = 0;
            if (!ParseByte(args[i], byte, error)) return Error(error);
            command.bytes.push_back(byte);
        }
    }
    const std::string fit = FitError(command.offset, command.bytes.size());
    if (!fit.empty()) return Error(fit);
    return Ok(std::move(command));
}

ParsedCommand ParseFill(const std::vector<std::string>& args) {
    if (args.size() != 2) return Error("fill takes one BYTE");
    Command command;
    unsigned char byte = 0;
    std::string error;
    if (!ParseByte(args[1], byte, error)) return Error(error);
    command.bytes.push_back(byte);
    return Ok(std::move(command));
}

ParsedCommand ParseBare(const std::vector<std::string>& args) {
    if (args.size() > 1) return Error(args[0] + " takes no arguments");
    return Ok(Command());
}

// help [COMMAND]
ParsedCommand ParseHelp(const std::vector<std::string>& args) {
    if (args.size() > 2) return Error("help takes one COMMAND");
    Command command;
    if (args.size() == 2) command.topic = args[1];
    if (!command.topic.empty() && !IsCommand(command.topic)) return Error("unknown command " + Quoted(command.topic));
    return Ok(std::move(command));
}

// hold | hold -- COMMAND [ARG]...
ParsedCommand ParseHold(const std::vector<std::string>& args) {
    if (args.size() == 1) return Ok(Command());
    if (args[1] != "--") return Error("hold takes no arguments but -- COMMAND [ARG]...");
    if (args.size() == 2 || args[2].empty()) return Error("hold -- needs a COMMAND to run");
    Command command;
    command.program.assign(args.begin() + 2, args.end());
    return Ok(std::move(command));
}

#ifndef _WIN32
bool TextArgumentBytes(int, int, const std::string& narrow, std::vector<unsigned char>& bytes, std::string&) {
    bytes.assign(narrow.begin(), narrow.end());
    return true;
}
#endif

}  // namespace gmem::tool
