#version 120
// Animated water: long swells plus short ripples whose height "turbulence"
// raises; "refraction" sets how far the ripples bend the texture. The
// surface is see-through, more so when looked at from above.
uniform sampler2D base;
uniform sampler2D lightmap;
uniform float time;
uniform float turbulence;
uniform float refraction;
uniform vec3 campos;

void main()
{
    vec2 p = gl_TexCoord[0].st * 6.2831853;
    vec2 swell = vec2(sin(p.y * 3.0 + time * 1.3) + sin((p.x + p.y) * 2.0 - time * 0.9),
                      cos(p.x * 3.0 - time * 1.1) + cos((p.x - p.y) * 2.0 + time * 0.7));
    vec2 ripple = vec2(sin(p.x * 9.0 + p.y * 5.0 + time * 2.7),
                       cos(p.y * 8.0 - p.x * 4.0 + time * 2.3));
    vec2 slope = swell * 0.5 + ripple * (0.5 + 0.5 * turbulence);

    vec2 uv = gl_TexCoord[0].st + slope * 0.03 * refraction;
    vec3 water = texture2D(base, uv).rgb;
    vec3 light = texture2D(lightmap, gl_TexCoord[1].st).rgb;
    float glint = pow(clamp(0.35 + 0.3 * (slope.x + slope.y), 0.0, 1.0), 6.0);

    vec3 toEye = normalize(campos - gl_TexCoord[2].xyz);
    float alpha = mix(0.9, 0.55, abs(toEye.z));
    gl_FragColor = vec4(water * light * 2.0 + glint * light, alpha);
}
