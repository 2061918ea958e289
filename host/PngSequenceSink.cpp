/*
 * Turns each premultiplied frame into a straight-alpha PNG at the path for its index and counts
 * the writes; the summary takes indices to run from 0 without gaps.
 */
#include "PngSequenceSink.h"

#include "ImageIO.h"

namespace fxhost {

PngSequenceSink::PngSequenceSink(const std::string& path, int frameCount) : paths_(path, frameCount) {}

void PngSequenceSink::Write(int index, const PremultipliedImage& frame) {
    const std::string path = paths_.PathOf(index);
    CreateParentFolder(path);
    WritePng(Unpremultiply(frame), path);
    ++written_;
}

std::string PngSequenceSink::Summary() const {
    if (written_ == 1) return "wrote " + paths_.PathOf(0);
    return "wrote " + paths_.PathOf(0) + " to " + paths_.PathOf(written_ - 1);
}

}  // namespace fxhost
