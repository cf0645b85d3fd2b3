#pragma once
// Shared checks of the fuzz targets. A broken property aborts, so libFuzzer keeps the input.

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/app_state.h"
#include "model/records.h"
#include "model/vocabulary.h"

namespace tavrel::fuzz {

inline QByteArray input_bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "PROPERTY BROKEN: %s\n%s\n", what, detail.constData());
    std::abort();
}

inline void check(bool ok, const char* what, const QByteArray& detail = {}) {
    if (!ok)
        fail(what, detail);
}

// Equality of two values after a write and a read: a number too large for a double was read as
// infinity, and every file of ours writes infinity as null.
inline bool same_json(const Json& a, const Json& b) {
    // A snippet held compact is the object it stands for.
    if (is_compact_snippet(a) || is_compact_snippet(b))
        return same_json(expanded_snippet(a), expanded_snippet(b));
    auto non_finite = [](const Json& v) {
        return v.is_number_float() && !std::isfinite(v.get<double>());
    };
    if (non_finite(a))
        return b.is_null() || non_finite(b);
    if (non_finite(b))
        return a.is_null();
    if (a.type() != b.type())
        return a == b;  // numbers of different kinds may still be equal
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !same_json(ia.value(), ib.value()))
                return false;
        return true;
    }
    return a == b;
}

// The very same tree: kinds of numbers, the sign of a zero and the order of members included.
inline bool same_tree(const Json& a, const Json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_array() || a.is_object()) {
        if (a.size() != b.size())
            return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib)
            if ((a.is_object() && ia.key() != ib.key()) || !same_tree(ia.value(), ib.value()))
                return false;
        return true;
    }
    if (a.is_number_float())
        return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a == b;
}

inline bool same_state(const AppState& a, const AppState& b) {
    return same_json(a.data, b.data) && same_json(a.archived_categories, b.archived_categories) &&
           same_json(a.archived_snippets, b.archived_snippets) && a.dark_mode == b.dark_mode &&
           a.always_on_top == b.always_on_top && a.lock_window_size == b.lock_window_size &&
           same_json(a.pin_corner, b.pin_corner) && a.window_width == b.window_width &&
           a.window_height == b.window_height && a.window_x == b.window_x &&
           a.window_y == b.window_y && a.selected_tab_index == b.selected_tab_index &&
           a.credentials_pin == b.credentials_pin && a.button_size == b.button_size &&
           a.start_minimized == b.start_minimized &&
           a.unlock_credentials_on_start == b.unlock_credentials_on_start;
}

// The three required categories are there, each a category record with a snippet list.
inline void check_categories(const Json& data) {
    check(data.is_array() && data.size() >= 3, "category list lost its required categories");
    int tickets = 0, emails = 0, credentials = 0;
    for (const Json& c : data) {
        check(c.is_object(), "category is not an object", QByteArray::fromStdString(c.dump()));
        const std::string name = category_name(c);
        tickets += name == TICKETS_NAME;
        emails += name == EMAILS_NAME;
        credentials += is_credentials_category(name);
    }
    check(tickets > 0 && emails > 0 && credentials > 0, "a required category is missing");
}

// The user's data every import is applied to.
inline Json fixed_data() {
    Json data = default_data();
    Json work = make_category("Work", "autopaste", "alpha");
    category_snippets_mut(work).push_back(make_snippet("Greeting", "Hello,\n", true));
    category_snippets_mut(work).push_back(make_snippet("Old", "gone", false, "copyonly", true));
    data.push_back(work);
    data.push_back(make_category("Category", "copyonly", "manual"));
    return data;
}

}  // namespace tavrel::fuzz
