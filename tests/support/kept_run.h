// A run that keeps its databases as they are, as a delta's run does: two
// databases, one for each of the engines 0 and 1, their languages
// remembered; the run is the active one while this lives.
#pragma once

#include "core/run_state.h"
#include "support/testdb.h"

namespace testsupport {

struct KeptRun {
    KeptRun(const cdbio::DbBuilder& first, const cdbio::DbBuilder& second) : a(first), b(second), active(state) {
        state.remember_language = true;
        state.engines[0].database = a.handle();
        state.engines[1].database = b.handle();
    }
    TestDb a, b;
    RunState state;
    ActiveRun active;
};

}  // namespace testsupport
