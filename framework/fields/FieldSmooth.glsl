#version 410 core
// Temporal smoothing of the field, per channel (fxChangeTaken comes with the program).
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture( curTex, uv );
    vec4 p = texture( prevTex, uv );
    vec4 k = fxChangeTaken( amin, abs( c - p ), 0.06, 0.35 );
    fragColor = warm > 0.5 ? p + ( c - p ) * k : c;
}
