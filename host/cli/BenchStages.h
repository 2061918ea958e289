// fxhost bench --stages: after the interleaved rounds, each configuration alone with the plug-in's fenced
// stage timing (FX_PASS_TIMES=cpu), which would slow the frames it were mixed with. The plug-in reads the
// variable when its library loads, so fresh copies of the builds are loaded with it set; their lines on
// standard error are read back and printed as a table of ms and % of the frame per stage.
#pragma once

#include "BenchRunners.h"

#include <memory>
#include <vector>

namespace fxhost::cli {

// `frames` is rounded up to whole lines of the plug-in's averages (FencedPassFrames).
void RunStageSplit(const std::vector<std::unique_ptr<Build>>& builds,
                   const std::vector<Configuration>& configurations, const BenchPictures& pictures,
                   int frames, FrameRenderer& renderer, bool quiet, bool namePath);

}  // namespace fxhost::cli
