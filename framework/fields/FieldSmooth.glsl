#version 410 core
// Temporal smoothing of the field, per channel: big changes are taken at once, small ones approach slowly.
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
    vec4 k = clamp( amin + smoothstep( vec4( 0.06 ), vec4( 0.35 ), abs( c - p ) ), 0.0, 1.0 );
    fragColor = warm > 0.5 ? p + ( c - p ) * k : c;
}
