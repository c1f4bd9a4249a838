/*
 * Accepts or rejects a rebuilt material from the flags and counts recorded during its build,
 * stopping at the first shortfall.
 */
#include "renderer/materialreload.h"

bool rebuildSucceeded(const RebuildOutcome& outcome) {
    if (!outcome.scriptRead) return false;
    for (const StageOutcome& stage : outcome.stages) {
        if (!stage.sourceRead) return false;
        if (stage.driverSupports && !stage.compiled) return false;
    }
    // Without linking, 2 programs and 0 linked still pass.
    if (outcome.linkingPossible && outcome.programsLinked != outcome.programs) return false;
    return outcome.texturesLoaded == outcome.texturesNamed;
}

std::string reloadSummary(int reloaded, int failed) {
    return "Reloaded " + std::to_string(reloaded) + " materials, " + std::to_string(failed) + " failed";
}
