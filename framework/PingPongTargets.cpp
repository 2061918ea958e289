/*
 * Makes and frees the two targets as a pair; when one fails, those made before it stay until
 * Release.
 */
#include "framework/PingPongTargets.h"

namespace fx {

bool PingPongTargets::Create(GLsizei width, GLsizei height, GLenum internalFormat) {
    for (ffglex::RenderTarget& target : targets) {
        if (!target.Create(width, height, internalFormat)) return false;
    }
    return true;
}

void PingPongTargets::Release() {
    for (ffglex::RenderTarget& target : targets) target.Release();
}

}  // namespace fx
