#include "core/run_state.h"

#include "dbif/dbif.h"

namespace {
RunState idle_run;
}  // namespace

RunState* detail::active_run = &idle_run;
TestHooks detail::test_hooks;

ActiveRun::ActiveRun(RunState& r) : previous_(detail::active_run) { detail::active_run = &r; }

ActiveRun::~ActiveRun() { detail::active_run = previous_; }

void use_engine(EngineState& e) {
    run().engine = &e;
    set_db_ptr(e.database);
}
