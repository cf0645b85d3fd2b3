#pragma once
// Setting up the stored state of a running app by hand, as a test's starting point: through
// the document, as one data change (which the configuration store saves at once).

#include "app/tavrel_app.h"

namespace tavrel::testing {

template <class Change>
void edit_state(TavrelApp& app, Change&& change) {
    app.document().replace([&](AppState& state) { change(state); });
}

}  // namespace tavrel::testing
