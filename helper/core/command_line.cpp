/*
 * Turns the helper's argument list into a checked command. The pipe option is taken off the end
 * first, so each command's argument count is tested on what remains. Numbers pass through an ASCII
 * reduction and a digits-only parser before their upper limits are checked, and anything
 * unexpected yields nullopt rather than a default.
 */
#include "core/command_line.h"

namespace tavovpn::helper {

std::string toAsciiOrQuestionMarks(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Narrowing a larger unit directly could forge a digit: U+0131 would keep its low byte
        // 0x31, which is '1'. As '?' it fails the digit test.
        out.push_back(c >= 1 && c <= 127 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::optional<int> parseSmallNumber(std::string_view digits) {
    // Six digits give at most 999999, so the int below cannot overflow.
    if (digits.empty() || digits.size() > 6) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::u16string>& arguments) {
    CommandLine result;
    result.arguments = arguments;
    auto& args = result.arguments;
    if (args.size() >= 2 && args[args.size() - 2] == u"--pipe") {
        result.hasPipe = true;
        result.pipeName = args.back();
        // args refers to result.arguments, so this also strips the option from the returned list.
        args.resize(args.size() - 2);
    }
    if (args.empty()) {
        return std::nullopt;
    }
    const std::u16string& command = args.front();
    if (command == u"connect") {
        if (args.size() != 3) {
            return std::nullopt;
        }
        auto wait = parseSmallNumber(toAsciiOrQuestionMarks(args[1]));
        auto end = parseSmallNumber(toAsciiOrQuestionMarks(args[2]));
        if (!wait || !end || *wait > kMaxHandshakeWait || *end > kMaxSessionEnd) {
            return std::nullopt;
        }
        result.command = Command::Connect;
        result.handshakeWait = *wait;
        result.sessionEnd = *end;
        return result;
    }
    if (args.size() != 1) {
        return std::nullopt;
    }
    if (command == u"disconnect") {
        result.command = Command::Disconnect;
        return result;
    }
    if (command == u"remove") {
        result.command = Command::Remove;
        return result;
    }
    return std::nullopt;
}

} // namespace tavovpn::helper
