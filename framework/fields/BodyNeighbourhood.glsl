#version 410 core
// What the body pass reads around each texel, gathered into one texture: the newest field's soft mask in r
// and last frame's body velocity in g and b. A linear fetch weighs every channel alike, so one fetch of this
// texture returns exactly what a fetch of the field and one of the velocity would: the eight neighbours of
// the body pass take eight fetches instead of sixteen.
uniform sampler2D fieldTex;  // the newest mask field
uniform sampler2D physTex;   // last frame's body velocity and displacement, on the same grid
out vec4 fragColor;

void main()
{
    ivec2 p = ivec2( gl_FragCoord.xy );
    fragColor = vec4( texelFetch( fieldTex, p, 0 ).g, texelFetch( physTex, p, 0 ).rg, 0.0 );
}
