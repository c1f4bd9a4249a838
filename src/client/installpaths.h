// Where an installed viewer keeps its own data (material scripts, shaders,
// textures, the bundled level): beside its binary, at the path the build
// was configured with (bin/trv -> share/trv/data). The folder is the second
// root of the search path, after the working directory, so a data/ there
// still comes first and the run from the project's folder is unchanged.
#pragma once

#include <string>

// The folder holding data/ for the running binary, made absolute; empty
// when there is none (a binary run from its build folder).
std::string installedDataRoot();
