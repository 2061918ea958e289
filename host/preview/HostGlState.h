// The GL state a plug-in finds around every call in fxhost: the defaults of a fresh context except what
// FrameRenderer::BindHostState binds. The preview draws its own view and Dear ImGui in the same context, so
// before the plug-in calls of each window frame it puts back every piece of state those two touch.
#pragma once

namespace fxhost::preview {

void RestoreContextDefaults();

}  // namespace fxhost::preview
