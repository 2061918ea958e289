#version 410 core
// One echo frame: the visible part of the input stretched over the whole slot.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
in vec2 uv;
out vec4 fragColor;

void main()
{
    fragColor = texture( inputTexture, uv * maxUV );
}
