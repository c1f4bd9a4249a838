// Uses every standard uniform except "turbulence", so a material built on it
// reports exactly that one as disabled.
uniform float time;
uniform int frame;
uniform vec3 campos;
uniform int manip_x;
uniform int manip_y;
uniform int divs;
uniform float refraction;
varying vec2 uv;
varying vec4 tint;

void main() {
    uv = gl_MultiTexCoord0.xy;
    tint = vec4(time, float(frame + manip_x + manip_y + divs), refraction, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * (gl_Vertex + vec4(campos, 0.0));
}
