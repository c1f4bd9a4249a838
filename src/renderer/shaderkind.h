// The stage a shader object or a script's shader element belongs to.
#pragma once

enum class ShaderKind {
    None,  // no object, or a stage the program does not know
    Vertex,
    Fragment,
    Geometry,
};
