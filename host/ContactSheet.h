// A grid of equally sized pictures on one canvas, each with lines of text under it and a title line above
// the grid: the contact sheets of `fxhost sheet` and the side-by-side pictures of `fxhost compare`.
//
// Layout, in pixels (M = kMargin, L = BitmapText::kLineHeight x TextScale()):
//   width  = M + columns x (cell width + M)
//   height = M + L + M + rows x (cell height + LabelBand() + M)
// The title sits at (M, M); cell i (row-major) at CellX(i), CellY(i), its label lines from 3 pixels below it.
#pragma once

#include "FrameSize.h"
#include "Image.h"

#include <string>
#include <string_view>
#include <vector>

namespace fxhost {

class ContactSheet {
public:
    static constexpr int kMargin = 8;
    static constexpr int kMaxCells = 256;
    // A side up to what image files and GL textures take, and a canvas of at most 64 megapixels (256 MB).
    static constexpr int kMaxSide = FrameSize::kMaxExtent;
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;

    // Throws std::invalid_argument, one line saying which limit and what to change, when the grid has no
    // cells or more than kMaxCells, or the canvas would be larger than the limits. `columns` larger than
    // the cells are reduced to the cell count.
    ContactSheet(const FrameSize& cell, long long cellCount, int columns, int labelLines);

    // The columns that make a grid about as wide as it is tall in cells: the square root, rounded up.
    static int DefaultColumns(int cellCount);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int Width() const { return canvas_.width; }
    int Height() const { return canvas_.height; }
    // Text is drawn at twice the font's size once cells are wide enough to take it.
    int TextScale() const { return textScale_; }
    int LineHeight() const;
    int LabelBand() const;
    int CellX(int index) const;
    int CellY(int index) const;

    void SetTitle(std::string_view title);
    // Copies the picture (of the cell size, opaque) into cell `index` and writes the lines under it; text
    // wider than the cell is cut with "...".
    void Place(int index, const Image& picture, const std::vector<std::string>& label);

    const Image& Picture() const { return canvas_; }

private:
    FrameSize cell_;
    int cellCount_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    int labelLines_ = 0;
    int textScale_ = 1;
    Image canvas_;
};

}  // namespace fxhost
