#include "framework/fields/BodyPhysics.h"

#include "framework/PassDrawing.h"

namespace fx {

bool BodyPhysics::Allocate(int width, int height, bool withInertiaField) {
    for (int slot = 0; slot < 2; ++slot) {
        velocity[slot].Release();
        spring[slot].Release();
        if (!velocity[slot].Create(width, height, GL_RGBA16F) || !spring[slot].Create(width, height, GL_RGBA16F))
            return false;
        if (slot == 0 && withInertiaField) {
            // Written in full by every low-pass before it is read.
            inertiaField.Release();
            if (!inertiaField.Create(width, height, GL_RGBA16F)) return false;
        }
        ClearTarget(velocity[slot]);
        ClearTarget(spring[slot]);
    }
    warmUp.Restart();
    return true;
}

void BodyPhysics::Release() {
    velocity.Release();
    spring.Release();
    inertiaField.Release();
}

}  // namespace fx
