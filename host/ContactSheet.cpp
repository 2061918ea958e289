/*
 * Lays out a grid of equal cells on one canvas and draws pictures, labels and a title into it. The
 * constructor checks the limits, fixes the columns, rows and text scale, and allocates the canvas
 * at its final size. Place and SetTitle then write straight into that canvas, in whatever order
 * they are called, using positions from the same margin and line-height sums that sized it. A cell
 * that is never placed keeps the canvas colour.
 */
#include "ContactSheet.h"

#include "BitmapText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fxhost {
namespace {

// A dark canvas, so that the cells' own backgrounds (often light grey checker) stand out, with light text.
constexpr uint8_t kCanvas[3] = {28, 28, 30};
constexpr uint8_t kTitleText[3] = {245, 245, 245};
constexpr uint8_t kLabelText[3] = {205, 205, 210};
// Space between a picture and the first line of its label.
constexpr int kLabelGap = 3;
// Cells at least this wide get text at twice the font's size.
constexpr int kLargeTextWidth = 320;

}  // namespace

ContactSheet::ContactSheet(const FrameSize& cell, long long cellCount, int columns, int labelLines)
    : cell_(cell), labelLines_(std::max(labelLines, 0)) {
    // The count is checked while still a long long, so the narrowing to int below cannot lose
    // anything.
    if (cellCount < 1) throw std::invalid_argument("the sheet has no cells");
    if (cellCount > kMaxCells) {
        throw std::invalid_argument("the sheet would have " + std::to_string(cellCount) +
                                    " cells, more than " + std::to_string(kMaxCells) +
                                    ": show fewer frames or values");
    }
    if (columns < 1) throw std::invalid_argument("--columns must be at least 1");
    cellCount_ = static_cast<int>(cellCount);
    columns_ = std::min(columns, cellCount_);
    // Rounds up so that a partly filled last row is counted: 7 cells in 3 columns need 3 rows.
    rows_ = (cellCount + columns_ - 1) / columns_;
    // Must be set before the height is worked out, because LineHeight and LabelBand depend on it.
    textScale_ = cell.width >= kLargeTextWidth ? 2 : 1;
    // Sizes are computed in long long and checked before anything is allocated. Four 320x180 cells
    // in 2 columns with one label line have text scale 2, so lines of 22 and a band of 25: width 8
    // + 2 * 328 = 664, height 38 + 2 * 213 = 464.
    const long long width = kMargin + static_cast<long long>(columns_) * (cell.width + kMargin);
    const long long height = kMargin + LineHeight() + kMargin +
                             static_cast<long long>(rows_) * (cell.height + LabelBand() + kMargin);
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
        throw std::invalid_argument("the sheet would be " + std::to_string(width) + "x" +
                                    std::to_string(height) + " pixels, more than " +
                                    std::to_string(kMaxSide) + " a side or " +
                                    std::to_string(kMaxPixels / (1024LL * 1024)) +
                                    " megapixels: use a smaller --size, fewer cells or other --columns");
    }
    canvas_ = Image(static_cast<int>(width), static_cast<int>(height));
    for (size_t i = 0; i < canvas_.pixels.size(); i += 4) {
        std::copy(kCanvas, kCanvas + 3, &canvas_.pixels[i]);
        canvas_.pixels[i + 3] = 255;
    }
}

int ContactSheet::DefaultColumns(int cellCount) {
    // Seven cells give 3 columns (the root is about 2.65); a count of 0 still gives 1.
    return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cellCount)))));
}

int ContactSheet::LineHeight() const {
    return BitmapText::kLineHeight * textScale_;
}

int ContactSheet::LabelBand() const {
    // Without label lines the gap goes too, leaving just the margin between rows.
    return labelLines_ > 0 ? kLabelGap + labelLines_ * LineHeight() : 0;
}

int ContactSheet::CellX(int index) const {
    return kMargin + (index % columns_) * (cell_.width + kMargin);
}

int ContactSheet::CellY(int index) const {
    // The first three terms are the title band, which is reserved even if no title is set. In 3
    // columns, index 5 falls in row 1, column 2.
    return kMargin + LineHeight() + kMargin + (index / columns_) * (cell_.height + LabelBand() + kMargin);
}

void ContactSheet::SetTitle(std::string_view title) {
    const int room = canvas_.width - 2 * kMargin;
    // Draws only the glyphs and clears nothing, so a second title would appear on top of the
    // first.
    BitmapText::Draw(canvas_, kMargin, kMargin, BitmapText::Fit(title, room, textScale_), kTitleText,
                     textScale_);
}

void ContactSheet::Place(int index, const Image& picture, const std::vector<std::string>& label) {
    // Both checks come before any drawing, so a rejected call leaves the canvas unchanged. The row
    // copy below relies on the picture having exactly the cell's size.
    if (index < 0 || index >= cellCount_) throw std::out_of_range("no cell " + std::to_string(index));
    if (picture.width != cell_.width || picture.height != cell_.height)
        throw std::invalid_argument("a picture of " + std::to_string(picture.width) + "x" +
                                    std::to_string(picture.height) + " for a cell of " + cell_.ToString());
    const int x = CellX(index);
    const int y = CellY(index);
    const size_t rowBytes = static_cast<size_t>(cell_.width) * 4;
    for (int row = 0; row < cell_.height; ++row)
        std::copy_n(picture.Pixel(0, row), rowBytes, canvas_.Pixel(x, y + row));
    // Extra label lines are dropped, since the band has room for labelLines_ only and more would
    // run into the next row.
    const int lines = std::min(static_cast<int>(label.size()), labelLines_);
    for (int line = 0; line < lines; ++line) {
        BitmapText::Draw(canvas_, x, y + cell_.height + kLabelGap + line * LineHeight(),
                         BitmapText::Fit(label[line], cell_.width, textScale_), kLabelText, textScale_);
    }
}

}  // namespace fxhost
