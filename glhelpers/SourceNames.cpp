/*
 * Turns line numbers in a driver's compile log back into places in the files a program text was
 * assembled from. SourcePartsOf scans the text once and records where each marked part begins;
 * NameSourceLines then walks the log line by line and asks PartOf which part holds each reported
 * line. The parts must come from the same text that was compiled, since line numbers alone tie the
 * two together.
 */
#include "glhelpers/SourceNames.h"

#include <regex>

namespace ffglex {

namespace {

const char kMarker[] = "// @source ";

// The part holding a line of the whole text and the line within it; null when no named part holds it.
const SourcePart* PartOf(const std::vector<SourcePart>& parts, int line) {
    // Relies on ascending firstLine, the order SourcePartsOf produces: the last part starting at
    // or before the line holds it.
    const SourcePart* holder = nullptr;
    for (const SourcePart& part : parts) {
        if (part.firstLine > line) break;
        holder = &part;
    }
    return holder != nullptr && !holder->name.empty() ? holder : nullptr;
}

}  // namespace

std::vector<SourcePart> SourcePartsOf(const std::string& text) {
    std::vector<SourcePart> parts;
    int line = 1;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, sizeof kMarker - 1, kMarker) == 0) {
            std::string name = text.substr(start + sizeof kMarker - 1, end - start - (sizeof kMarker - 1));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
            int fileLine = 1;
            // Only an all-digit last word counts as a line number, so a file name may itself
            // contain spaces.
            const size_t space = name.rfind(' ');
            if (space != std::string::npos && space + 1 < name.size() &&
                name.find_first_not_of("0123456789", space + 1) == std::string::npos) {
                fileLine = std::stoi(name.substr(space + 1));
                name.erase(space);
            }
            // The unnamed part is still stored, because it ends the named part before it.
            if (name == "*") name.clear();
            parts.push_back(SourcePart{line + 1, name, fileLine});
        }
        start = end + 1;
    }
    return parts;
}

std::string NameSourceLines(const std::string& log, const std::vector<SourcePart>& parts) {
    if (parts.empty()) return log;
    // An optional severity word, source 0, then ":line" or "(line)".
    static const std::regex location(R"(^((?:ERROR|WARNING|error|warning): *)?0(?::(\d+)|\((\d+)\)))");
    std::string out;
    size_t start = 0;
    while (true) {
        size_t end = log.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = log.size();
        const std::string line = log.substr(start, end - start);
        std::smatch match;
        const SourcePart* part = nullptr;
        int at = 0;
        if (std::regex_search(line, match, location)) {
            at = std::stoi(match[2].matched ? match[2].str() : match[3].str());
            part = PartOf(parts, at);
        }
        if (part != nullptr) {
            out += match[1].str() + part->name + ":" + std::to_string(at - part->firstLine + part->fileLine);
            out += match.suffix().str();
        } else {
            out += line;
        }
        if (last) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace ffglex
