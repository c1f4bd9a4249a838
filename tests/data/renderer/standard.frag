// Two samplers, so tests can see which unit each one receives.
uniform sampler2D base;
uniform sampler2D detail;
varying vec2 uv;
varying vec4 tint;

void main() {
    gl_FragColor = texture2D(base, uv) * texture2D(detail, uv) * tint;
}
