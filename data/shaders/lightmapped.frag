#version 120
// A surface texture lit by the level's lightmap. Lightmaps keep headroom
// above a surface's own colour, so the product is doubled: lit spots can
// shine brighter than the bare texture.
uniform sampler2D base;
uniform sampler2D lightmap;

void main()
{
    vec3 surface = texture2D(base, gl_TexCoord[0].st).rgb;
    vec3 light = texture2D(lightmap, gl_TexCoord[1].st).rgb;
    gl_FragColor = vec4(surface * light * 2.0, 1.0);
}
