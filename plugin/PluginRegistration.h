// The plug-in's identity as registered with the FFGL layer when the library loads.
#pragma once

#include "ffgl/FFGLPluginInfo.h"

namespace plugin {

// Creates one effect instance; the FFGL layer calls it for the query instance and for each instantiation.
ffgl::FFResult CreateSpotwhirl(CFFGLPlugin** instance);

const CFFGLPluginInfo& Registration();

}  // namespace plugin
