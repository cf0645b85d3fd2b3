#pragma once
// Setting up the stored state of a running app by hand, as a test's starting point: through
// the document, as one data change (which the configuration store saves at once).

#include "app/tavrel_app.h"

namespace tavrel::testing {

template <class Change>
void edit_state(TavrelApp& app, Change&& change) {
    app.document().replace([&](AppState& state) { change(state); });
}

// The same, in memory only: written by the next save the program makes.
template <class Change>
void edit_state_unsaved(TavrelApp& app, Change&& change) {
    app.config_store().set_saving_on_change(false);
    app.document().replace([&](AppState& state) { change(state); });
    app.config_store().set_saving_on_change(true);
}

}  // namespace tavrel::testing
