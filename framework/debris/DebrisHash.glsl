// Hash from a 2-vector to [0, 1), shared by the debris passes. Inserted after the first line of each debris
// shader that uses it.
float h21( vec2 p )
{
    p = fract( p * vec2( 123.34, 456.21 ) );
    p += dot( p, p + 45.32 );
    return fract( p.x * p.y );
}
