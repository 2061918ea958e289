#version 410 core
// Motion on the field grid: this frame's luma change against the stored reference, spread into the
// neighbours and decaying over time, so moving limbs read as solid regions.
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;
in vec2 uv;
out vec4 fragColor;

void main()
{
    float lc = 0.0;
    for( int i = 0; i < 4; ++i )
    {
        vec2 offset = vec2( ( i & 1 ) == 0 ? -0.25 : 0.25, ( i & 2 ) == 0 ? -0.25 : 0.25 ) * fieldTexel;
        vec4 c = texture( inputTexture, clamp( uv + offset, 0.0, 1.0 ) * maxUV );
        lc += dot( c.rgb, vec3( 0.299, 0.587, 0.114 ) );
    }
    lc /= 4.0;
    // The history is on this grid: its taps are whole texels, read without the filter and clamped at the
    // edges as a clamped linear fetch would be.
    ivec2 q = ivec2( gl_FragCoord.xy );
    ivec2 last = textureSize( prevTex, 0 ) - 1;
    vec4 p = texelFetch( prevTex, q, 0 );
    float thr = mix( 0.14, 0.012, sens );
    float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - p.b ) ) * warm;
    float nb = ( texelFetch( prevTex, min( q + ivec2( 1, 0 ), last ), 0 ).r + texelFetch( prevTex, max( q - ivec2( 1, 0 ), ivec2( 0 ) ), 0 ).r
               + texelFetch( prevTex, min( q + ivec2( 0, 1 ), last ), 0 ).r + texelFetch( prevTex, max( q - ivec2( 0, 1 ), ivec2( 0 ) ), 0 ).r )
             * 0.25;
    float hist = max( raw, ( 0.5 * p.r + 0.5 * nb ) * decay );
    fragColor = vec4( hist, raw, lc, 1.0 );
}
