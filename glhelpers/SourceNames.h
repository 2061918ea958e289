// Compile messages that name the file a line came from. A program text assembled from several files marks
// where each part starts with a comment line naming its file (a comment changes nothing in the program):
//
//     // @source Spotwhirl.glsl
//
// The next line is line 1 of that file ("// @source FieldSmooth.glsl 2": line 2). "// @source *" goes back to
// the assembly's own text, whose lines keep their numbers in the whole text. Drivers report a location of a
// one-string text as source 0 and a line of the whole text ("0:754(3): error: ..." on Mesa, "0(754) :" on
// NVIDIA, "ERROR: 0:754:" on AMD and Intel); NameSourceLines turns those within a named part into
// "Spotwhirl.glsl:12".
#pragma once

#include <string>
#include <vector>

namespace ffglex {

struct SourcePart {
    int firstLine = 1;  // the part's first line in the whole text, counted from 1
    std::string name;   // empty: the assembly's own text
    int fileLine = 1;   // the file's line number of that first line
};

// The parts a text marks, in order.
std::vector<SourcePart> SourcePartsOf(const std::string& text);

// The driver's log with every location inside a named part written as "file:line".
std::string NameSourceLines(const std::string& log, const std::vector<SourcePart>& parts);

}  // namespace ffglex
