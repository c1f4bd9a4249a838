#version 120
// A base texture with a finer detail texture over it, tinted by the
// material's diffuse colour and pulsing with time.
uniform sampler2D base;
uniform sampler2D detail;
uniform float time;

void main()
{
    vec3 surface = texture2D(base, gl_TexCoord[0].st).rgb;
    vec3 grain = texture2D(detail, gl_TexCoord[0].st * 4.0).rgb;
    float pulse = 0.75 + 0.25 * sin(time * 2.0);
    gl_FragColor = vec4(surface * grain * 2.0 * gl_Color.rgb * pulse, gl_Color.a);
}
