#version 120
// The "project" panel is drawn divs x divs times; each pass keeps only its
// own cell of a divs x divs grid, chosen by manip_x (column) and manip_y
// (row), and colours it by its index with a dark border, so changing divs
// visibly regrids the panel.
uniform sampler2D base;
uniform sampler2D lightmap;
uniform int divs;
uniform int manip_x;
uniform int manip_y;

void main()
{
    float n = float(max(divs, 1));
    vec2 uv = clamp(gl_TexCoord[0].st, 0.0, 0.99999);
    vec2 cell = floor(uv * n);
    if (cell != vec2(float(manip_x), float(manip_y)))
        discard;

    vec2 inCell = fract(uv * n);
    float edge = min(min(inCell.x, 1.0 - inCell.x), min(inCell.y, 1.0 - inCell.y));
    float index = (float(manip_x) * n + float(manip_y)) / (n * n);
    vec3 hue = clamp(abs(fract(index + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0,
                     0.0, 1.0);
    vec3 light = texture2D(lightmap, gl_TexCoord[1].st).rgb;
    vec3 colour = mix(hue, vec3(1.0), 0.2) * texture2D(base, gl_TexCoord[0].st).rgb
                  * (0.5 + 1.5 * light);
    gl_FragColor = vec4(edge < 0.04 ? vec3(0.06) : colour, 1.0);
}
