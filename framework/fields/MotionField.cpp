#include "framework/fields/MotionField.h"

#include "framework/PassDrawing.h"

namespace fx {

bool MotionField::Allocate(int width, int height) {
    targets.Release();
    if (!targets.Create(width, height, GL_RGBA16F)) return false;
    ClearTarget(targets[0]);
    ClearTarget(targets[1]);
    warmUp.Restart();
    return true;
}

void MotionField::Release() { targets.Release(); }

}  // namespace fx
