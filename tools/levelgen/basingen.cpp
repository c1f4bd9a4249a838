// Writes the bundled level "basin" and its images below a project root
// (default: the working directory).
//   basingen [ROOT]
#include <string>

#include "levelgen/basin.h"

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    return writeGeneratedFiles(root, basinFiles()) ? 0 : 1;
}
