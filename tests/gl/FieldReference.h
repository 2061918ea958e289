// The field passes in the formulation they had before they were made cheaper, kept as GLSL programs so the
// rewrites can be checked against them (tests) and timed against them (bench): the blur as two straight
// 9 + 15 tap loops of filtered fetches, the body pass reading the field and last frame's velocity with a
// fetch each per neighbour, the motion field, stabilisation and reveal with filtered fetches throughout.
// Each pass draws into a render target of the caller and puts back what it bound.
#pragma once

#include <GL/glew.h>

#include "framework/fields/MaskField.h"
#include "glhelpers/RenderTarget.h"
#include "glhelpers/ScreenQuad.h"
#include "glhelpers/ShaderProgram.h"

namespace fxtest {

struct BodyInputs {
    GLuint field = 0;    // the newest mask field
    GLuint physics = 0;  // last frame's body velocity and displacement
    GLuint flow = 0;     // this frame's finest flow
    GLuint subject = 0;  // this frame's subject state
    float dt = 1.0f / 60.0f;
    float warm = 1.0f;
};

class FieldReference {
public:
    bool Compile();
    void Release();

    // The mask pass (unchanged: the live program, so a whole mask field can be formed here).
    void Mask(const ffglex::ScreenQuad& quad, GLuint input, float maxU, float maxV,
              const fx::MaskSettings& settings, const ffglex::RenderTarget& out);
    // Both blur axes: raw -> scratch -> out (out may be raw).
    void Blur(const ffglex::ScreenQuad& quad, GLuint raw, const ffglex::RenderTarget& scratch,
              const ffglex::RenderTarget& out);
    // The field's temporal smoothing (unchanged: the live program).
    void Smooth(const ffglex::ScreenQuad& quad, GLuint current, GLuint previous, float amin, float warm,
                const ffglex::RenderTarget& out);
    void Body(const ffglex::ScreenQuad& quad, const BodyInputs& inputs, const ffglex::RenderTarget& out);
    void Motion(const ffglex::ScreenQuad& quad, GLuint input, GLuint previous, float sensitivity, float decay,
                float warm, const ffglex::RenderTarget& out);
    void Stabilise(const ffglex::ScreenQuad& quad, GLuint input, GLuint previous, float amin, float warm,
                   const ffglex::RenderTarget& out);
    void Reveal(const ffglex::ScreenQuad& quad, GLuint current, GLuint previous, GLuint history,
                float sensitivity, float decay, float warm, const ffglex::RenderTarget& out);

private:
    ffglex::ShaderProgram mask, blur, smooth, body, motion, stabilise, reveal;
};

// The whole mask field as it was formed: mask, blur, smoothing, with its own targets and warm-up.
class ReferenceMaskField {
public:
    bool Allocate(int width, int height);
    void Release();
    void Run(FieldReference& reference, const ffglex::ScreenQuad& quad, GLuint input, float maxU, float maxV,
             const fx::MaskSettings& settings);
    GLuint Texture() const { return smoothed[newest].GetTextureId(); }

private:
    ffglex::RenderTarget raw, scratch, smoothed[2];
    int newest = 0;
    fx::WarmUp warmUp;
};

}  // namespace fxtest
