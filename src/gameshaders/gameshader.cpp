/*
 * Works out a shader's sort value, lightmap use and first image name from its stages, and builds a
 * one- or two-stage shader from just a texture name and an image.
 */
#include "gameshaders/gameshader.h"

// The first match wins, and only the first stage's blending counts: a blended stage over an opaque
// first one still sorts as Opaque.
float defaultSort(const GameShader& shader) {
    if (shader.sky) return ShaderSort::Sky;
    if (shader.polygonOffset) return ShaderSort::Decal;
    if (!shader.stages.empty() && shader.stages.front().blends)
        return shader.stages.front().depthWrite ? ShaderSort::SeeThrough : ShaderSort::Additive;
    return ShaderSort::Opaque;
}

bool usesLightmap(const GameShader& shader) {
    for (const ShaderStage& stage : shader.stages)
        if (stage.source == StageImage::Lightmap) return true;
    return false;
}

bool builtInImage(const std::string& image) { return image.empty() || image[0] == '$' || image[0] == '*'; }

std::string firstStageImage(const GameShader& shader) {
    for (const ShaderStage& stage : shader.stages)
        for (const std::string& image : stage.images)
            if (!builtInImage(image)) return image;
    return std::string();
}

GameShader implicitShader(const std::string& textureName, const std::string& image, bool vertexLit) {
    GameShader shader;
    shader.name = textureName;
    ShaderStage picture;
    picture.source = StageImage::Image;
    picture.images.push_back(image);
    picture.hasTexture = true;
    if (vertexLit) {
        picture.rgbGen = ColourGen::Vertex;
    } else {
        ShaderStage lightmap;
        lightmap.source = StageImage::Lightmap;
        lightmap.images.push_back("$lightmap");
        lightmap.hasTexture = true;
        shader.stages.push_back(lightmap);
        // Multiplies the picture by the lightmap already drawn: 0.8 over 0.5 leaves 0.4.
        picture.blends = true;
        picture.blendSrc = BlendFactor::DstColor;
        picture.blendDst = BlendFactor::Zero;
    }
    shader.stages.push_back(picture);
    // Must follow the pushes, since defaultSort reads the first stage.
    shader.sort = defaultSort(shader);
    return shader;
}
