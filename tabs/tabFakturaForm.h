#pragma once

// What the two pages of the invoice tab share: message codes and the way their boxes and
// fields are laid out.

#include <algorithm>
#include <cmath>

#include "messages/messages.h"
#include "platform/kit.h"
#include "tabbase/formbuilder.h"

namespace faktura {

using namespace msg::common;
using namespace msg::faktura;

constexpr uint32_t kFollow = kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP;
constexpr uint32_t kControlFlags = kw::B_WILL_DRAW | kw::B_NAVIGABLE;

constexpr float kGap = 10;
constexpr float kPad = 8;
constexpr float kRowGap = 5;

using form::labelDivider;

inline float textWidth(const char* text) {
    return std::ceil(kw::plain_font().StringWidth(text));
}

inline float rowHeight() {
    return kw::TextControl::PreferredHeight();
}

inline float pitch() {
    return rowHeight() + kRowGap;
}

// The rows of fields of a box, below its label.
inline form::BoxRows rowsOf(kw::Box* box) {
    return form::BoxRows(box, rowHeight(), kRowGap, 3);
}

inline float rowTop(kw::Box* box, int row) {
    return rowsOf(box).top(row);
}

// A box whose height holds `rows` rows of fields.
inline kw::Box* makeBox(kw::View* parent, const char* name, const char* label, float left,
                        float top, float right, int rows) {
    kw::Box* box = form::addBox(parent, kw::Rect(left, top, right, top + 40), name, label);
    rowsOf(box).fit(rows, kPad);
    return box;
}

inline kw::TextControl* makeText(kw::View* parent, const char* name, const char* label, float left,
                                 float top, float right, uint32_t what) {
    return form::addTextField(parent, kw::Rect(left, top, right, top + rowHeight()), name, label,
                              what);
}

// An unlabelled menu field of fixed texts beside a text field; each item sends what with the
// item's text in the string field.
inline kw::MenuField* makeChoices(kw::View* parent, const char* name, const char* const* texts,
                                  int count, uint32_t what, const char* field) {
    auto* menu = new kw::Menu("");
    for (int i = 0; i < count; ++i) {
        auto* msg = new kw::Message(what);
        msg->AddString(field, texts[i]);
        menu->AddItem(new kw::MenuItem(texts[i], msg));
    }
    auto* mf = new kw::MenuField(kw::Rect(0, 0, 40, rowHeight()), name, nullptr, menu, kFollow);
    mf->SetDivider(0);
    parent->AddChild(mf);
    float w = 0;
    float h = 0;
    mf->GetPreferredSize(&w, &h);
    mf->ResizeTo(std::max(w, 30.0f), rowHeight());
    return mf;
}

// The least room a text field leaves for its text: an amount of a few digits.
inline float leastField() {
    return textWidth("0000.00") + 3;
}

// A date and a little room around it.
inline float dateWidth() {
    return std::max(92.0f, textWidth("0000-00-00") + 18);
}

// The width a view of this kind takes at its preferred size, measured on a view of its own.
template <typename V> float preferredWidth(V* probe) {
    float w = 0;
    float h = 0;
    probe->GetPreferredSize(&w, &h);
    delete probe;
    return std::ceil(w);
}

inline float choicesWidth(const char* const* texts, int count) {
    auto* menu = new kw::Menu("");
    for (int i = 0; i < count; ++i) {
        menu->AddItem(new kw::MenuItem(texts[i], nullptr));
    }
    return std::max(30.0f, preferredWidth(new kw::MenuField(kw::Rect(0, 0, 40, rowHeight()),
                                                            nullptr, nullptr, menu)));
}

inline float buttonWidth(const char* label) {
    return preferredWidth(new kw::Button(kw::Rect(0, 0, 100, 25), nullptr, label, nullptr));
}

} // namespace faktura
