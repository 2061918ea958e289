// Columns of text aligned for a terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace fxhost::cli {

class TextTable {
public:
    explicit TextTable(std::vector<std::string> header) : rows_{std::move(header)} {}
    void AddRow(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void Print(std::ostream& out, const std::string& indent) const;

private:
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace fxhost::cli
