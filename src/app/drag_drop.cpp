// Reordering snippets and categories by dragging.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::snippet_press(const PointerEvent& e, int cat_idx, int snip_idx) {
    snippet_drag = SnippetDrag{};
    snippet_drag.cat = cat_idx;
    snippet_drag.index = snip_idx;
    snippet_drag.start_x = e.global.x();
    snippet_drag.start_y = e.global.y();
}

void TavrelApp::snippet_motion(const PointerEvent&, int, int, const std::string&) {}

void TavrelApp::snippet_release(const PointerEvent&, int cat_idx, int snip_idx, const std::string&) {
    snippet_drag = SnippetDrag{};
    if (cat_idx < 0 || cat_idx >= static_cast<int>(data.size())) return;
    const Json& cat = data[cat_idx];
    const Json& snippets = category_snippets(cat);
    if (snip_idx < 0 || snip_idx >= static_cast<int>(snippets.size())) return;
    const Json& s = snippets[snip_idx];
    run_snippet_action(category_name(cat), get_snippet_effective_mode(cat, s), snippet_text(s));
}

void TavrelApp::tab_press(const PointerEvent&) {}
void TavrelApp::tab_motion(const PointerEvent&) {}
void TavrelApp::tab_release(const PointerEvent&) {}

}  // namespace tavrel
