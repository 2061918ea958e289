#version 410 core
// The displacement averaged over a sunflower of nine taps reaching 0.04 of the frame height, once per frame
// on the field grid for very large outputs (the wrapper does the same per pixel otherwise).
uniform sampler2D physTex;
uniform float aspYX;
in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 sum = 2.0 * texture( physTex, clamp( uv, 0.0, 1.0 ) ).ba;
    for( int k = 1; k < 9; ++k )
    {
        float angle = 2.39996 * float( k );
        float radius = 0.04 * sqrt( float( k ) / 8.0 );
        vec2 o = vec2( cos( angle ) * radius * aspYX, sin( angle ) * radius );
        sum += texture( physTex, clamp( uv + o, 0.0, 1.0 ) ).ba;
    }
    fragColor = vec4( sum / 10.0, 0.0, 1.0 );
}
