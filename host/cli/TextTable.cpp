/*
 * Prints in two passes over the rows: the first finds each column's widest cell in bytes, the
 * second pads to it.
 */
#include "TextTable.h"

#include <algorithm>

namespace fxhost::cli {

void TextTable::Print(std::ostream& out, const std::string& indent) const {
    std::vector<size_t> widths;
    for (const auto& row : rows_) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows_) {
        std::string line = indent;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 2, ' ');
        }
        // With only blanks, npos + 1 wraps to 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
}

}  // namespace fxhost::cli
