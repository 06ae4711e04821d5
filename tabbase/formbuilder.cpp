/*
 * Makes the kit controls of a form with one shared set of follow and control flags, and computes
 * where rows of fields fall inside a box. The add functions attach the new control to the parent
 * before returning it, so the caller only places or adjusts it. Label widths come from the plain
 * font. BoxRows holds the row arithmetic: frames are taken from it while the form is built, and
 * fit sizes the box once the row count is known.
 */
#include "tabbase/formbuilder.h"

#include <algorithm>
#include <cmath>

namespace form {

namespace {
constexpr uint32_t kFollow = kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP;
constexpr uint32_t kControlFlags = kw::B_WILL_DRAW | kw::B_NAVIGABLE;
} // namespace

float naturalDivider(const char* label) {
    return kw::plain_font().StringWidth(label) + 5;
}

// A label 41.3 wide gives 42 + 5 = 47 here, against 46.3 from naturalDivider.
float labelDivider(const char* label) {
    return std::ceil(kw::plain_font().StringWidth(label)) + 5;
}

kw::TextControl* addTextField(kw::View* parent, kw::Rect frame, const char* name, const char* label,
                              uint32_t what, const char* text) {
    auto* field = new kw::TextControl(frame, name, label, text, new kw::Message(what), kFollow,
                                      kControlFlags);
    field->SetDivider(labelDivider(label));
    parent->AddChild(field);
    return field;
}

// Two passes, because the widest label must be known before a divider is set: labels needing 47
// and 63 both end at 63. This replaces the divider addTextField gave each field.
void shareDivider(std::initializer_list<kw::TextControl*> fields) {
    float divider = 0;
    for (kw::TextControl* f : fields) {
        divider = std::max(divider, labelDivider(f->Label()));
    }
    for (kw::TextControl* f : fields) {
        f->SetDivider(divider);
    }
}

kw::CheckBox* makeCheckBox(kw::View* parent, kw::Rect frame, const char* name, const char* label,
                           uint32_t what) {
    auto* box = new kw::CheckBox(frame, name, label, new kw::Message(what), kFollow, kControlFlags);
    if (parent != nullptr) {
        parent->AddChild(box);
    }
    return box;
}

kw::Point preferredSize(kw::View* view) {
    float w = 0;
    float h = 0;
    view->GetPreferredSize(&w, &h);
    return kw::Point(w, h);
}

kw::Button* addButton(kw::View* parent, const char* name, const char* label, uint32_t what) {
    auto* button = new kw::Button(kw::Rect(0, 0, 100, 25), name, label, new kw::Message(what),
                                  kFollow, kControlFlags);
    parent->AddChild(button);
    button->ResizeToPreferred();
    return button;
}

kw::StringView* addLabel(kw::View* parent, kw::Rect frame, const char* name, const char* text,
                         kw::alignment align) {
    auto* label = new kw::StringView(frame, name, text, kFollow);
    label->SetAlignment(align);
    parent->AddChild(label);
    return label;
}

kw::Box* addBox(kw::View* parent, kw::Rect frame, const char* name, const char* label) {
    auto* box = new kw::Box(frame, name, kFollow);
    if (label != nullptr) {
        box->SetLabel(label);
    }
    parent->AddChild(box);
    return box;
}

BoxRows::BoxRows(kw::Box* box, float rowHeight, float gap, float firstGap)
    : box_(box), first_(box->InnerFrame().top + firstGap), rowHeight_(rowHeight), gap_(gap) {}

float BoxRows::top(int row) const {
    return first_ + static_cast<float>(row) * (rowHeight_ + gap_);
}

kw::Rect BoxRows::frame(int row, float left, float right) const {
    const float t = top(row);
    return kw::Rect(left, t, right, t + rowHeight_);
}

// top(rows) is where the row after the last would start, so one gap too many is taken off. With
// first_ 20, rows of 24 and gap 6, three rows and a pad of 8 give 110 - 6 + 8 = 112.
float BoxRows::height(int rows, float bottomPad) const {
    return top(rows) - gap_ + bottomPad;
}

void BoxRows::fit(int rows, float bottomPad) const {
    box_->ResizeTo(box_->Bounds().Width(), height(rows, bottomPad));
}

} // namespace form
