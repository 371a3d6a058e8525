/*
 * Converts between an argument list and the escaped value of a Desktop Entry Exec key. format
 * quotes each argument that needs it, doubles percent signs, joins the arguments with spaces and
 * then escapes the whole line as a string value. parse removes the string escapes first, then
 * splits on blanks and double quotes and halves doubled percent signs. For example, the arguments
 * /opt/my app and -x format to "/opt/my app" -x, which parses back to the same two arguments.
 */
#include "Platform/Autostart/DesktopEntryExec.h"

namespace lumenvale {
namespace {

// Characters that force double quotes; % is absent because it is doubled whether quoted or not.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";

bool needsQuotes(std::string_view argument) {
    // An empty argument is quoted so that it survives as "" instead of vanishing between spaces.
    return argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
}

std::string quoteArgument(std::string_view argument) {
    std::string out;
    const bool quoted = needsQuotes(argument);
    if (quoted) {
        out += '"';
    }
    for (const char c : argument) {
        // Under the Desktop Entry rules a lone % starts a field code such as %f, so a literal one
        // is written twice.
        if (c == '%') {
            out += "%%";
            continue;
        }
        // Only these four are escaped, and only inside quotes; an unquoted argument cannot hold
        // them because each is reserved.
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out += '\\';
        }
        out += c;
    }
    if (quoted) {
        out += '"';
    }
    return out;
}

// Runs on the whole joined line after quoting, so every backslash that quoting added is doubled
// again.
std::string escapeString(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// String-value escapes come off first; a backslash before anything else stays for the quoting rules.
std::string unescapeString(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const char next = value[i + 1];
        switch (next) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            // Unknown escapes such as \" keep both characters so the quote parser can handle them
            // later.
            default:
                out += c;
                out += next;
                break;
        }
        // Skips the character after the backslash, which the switch has already consumed.
        ++i;
    }
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

std::string DesktopEntryExec::format(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quoteArgument(argument);
    }
    return escapeString(line);
}

std::optional<std::vector<std::string>> DesktopEntryExec::parse(std::string_view value) {
    const std::string line = unescapeString(value);
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        // Trailing blanks end the loop without adding an empty argument; an all-blank value gives
        // an empty list rather than none.
        if (i == line.size()) {
            break;
        }
        std::string argument;
        // A quote opens a quoted argument only at its start, and one inside an unquoted word is
        // kept literally.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    // The closing quote ends the argument even when text follows directly, so "a"b
                    // gives a and then b.
                    break;
                }
                // Inside quotes a backslash escapes only ", `, $ and \, and before any other
                // character it is kept as is.
                if (c == '\\' && i < line.size()) {
                    const char next = line[i];
                    if (next == '"' || next == '`' || next == '$' || next == '\\') {
                        argument += next;
                        ++i;
                        continue;
                    }
                }
                argument += c;
            }
            // An unterminated quote rejects the whole value rather than returning the arguments
            // read so far.
            if (!closed) {
                return std::nullopt;
            }
        } else {
            while (i < line.size() && !isBlank(line[i])) {
                argument += line[i++];
            }
        }
        // Doubled percent signs are halved in quoted and unquoted arguments alike, while a single
        // % is kept as written.
        std::string unpercented;
        for (std::size_t k = 0; k < argument.size(); ++k) {
            unpercented += argument[k];
            if (argument[k] == '%' && k + 1 < argument.size() && argument[k + 1] == '%') {
                ++k;
            }
        }
        arguments.push_back(std::move(unpercented));
    }
    return arguments;
}

}  // namespace lumenvale
