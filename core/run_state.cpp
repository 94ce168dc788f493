// The run in progress and the idle run that stands in for it outside a
// call, the tests' hooks, and the hand-over of a database handle to the
// database library's selection.
#include "core/run_state.h"

#include "dbif/dbif.h"

namespace {
RunState idle_run;
}  // namespace

RunState* detail::active_run = &idle_run;
TestHooks detail::test_hooks;
unsigned detail::value_text_scopes = 0;

ActiveRun::ActiveRun(RunState& r) : previous_(detail::active_run) { detail::active_run = &r; }

ActiveRun::~ActiveRun() { detail::active_run = previous_; }

int select_database(uint32_t database) {
    // The hand-over: the database library keeps the selection in a global
    // of its own, and every db_ read and every text lookup (whose language
    // is the database's) goes to it until the next selection.
    return set_db_ptr(database);
}

void use_engine(EngineState& e) {
    run().engine = &e;
    if (e.selection != nullptr)
        db_reselect(e.selection);
    else
        select_database(e.database);
}

void hold_selection(EngineState& e) { e.selection = db_selection(); }
