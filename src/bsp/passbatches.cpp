#include "bsp/passbatches.h"

#include <cstddef>

void planBatches(const std::vector<PassState>& states, const std::vector<IndexRange>& ranges, BatchPlan& plan) {
    plan.batches.clear();
    plan.ranges.clear();
    const size_t count = states.size() < ranges.size() ? states.size() : ranges.size();
    for (size_t i = 0; i < count; ++i) {
        if (plan.batches.empty() || plan.batches.back().state != states[i]) {
            PassBatch batch;
            batch.state = states[i];
            batch.firstPass = static_cast<uint32_t>(i);
            batch.firstRange = static_cast<uint32_t>(plan.ranges.size());
            plan.batches.push_back(batch);
        }
        PassBatch& batch = plan.batches.back();
        ++batch.numPasses;
        const IndexRange& range = ranges[i];
        if (range.count == 0) continue;
        if (batch.numRanges > 0) {
            IndexRange& last = plan.ranges.back();
            if (last.first + last.count == range.first) {
                last.count += range.count;
                continue;
            }
        }
        plan.ranges.push_back(range);
        ++batch.numRanges;
    }
}
