#version 120
#extension GL_EXT_geometry_shader4 : enable
// Hands every triangle on unchanged. Drivers without geometry shaders leave
// this stage out, and the program then works the same without it.
void main()
{
    for (int i = 0; i < gl_VerticesIn; ++i) {
        gl_Position = gl_PositionIn[i];
        gl_TexCoord[0] = gl_TexCoordIn[i][0];
        gl_TexCoord[1] = gl_TexCoordIn[i][1];
        gl_FrontColor = gl_FrontColorIn[i];
        EmitVertex();
    }
    EndPrimitive();
}
