#pragma once

// The pieces every form of the program is made of: labelled text fields, boxes holding rows of
// them, check boxes and labels, all following the left and top of their parent. The tabs and
// the dialogs build their forms from these, so that a field looks and lines up the same
// everywhere.

#include <cstdint>
#include <initializer_list>

#include "platform/kit.h"

namespace form {

// The divider that gives a label its natural room: its width in the plain font plus 5.
float naturalDivider(const char* label);
// The same in whole pixels, so that fields meant to line up do line up on screen.
float labelDivider(const char* label);

// A text control in parent sending what when committed, with its label's divider.
kw::TextControl* addTextField(kw::View* parent, kw::Rect frame, const char* name, const char* label,
                              uint32_t what, const char* text = "");
// Gives every field the widest divider of their labels, so that their fields start at one x.
void shareDivider(std::initializer_list<kw::TextControl*> fields);

// A check box sending what on every click, at its frame; added to parent unless it is null.
kw::CheckBox* makeCheckBox(kw::View* parent, kw::Rect frame, const char* name, const char* label,
                           uint32_t what);
// The check box's preferred size.
kw::Point preferredSize(kw::View* view);

// A button sending what, at its preferred size at the top left of parent; the caller places it.
kw::Button* addButton(kw::View* parent, const char* name, const char* label, uint32_t what);

// A line of text that is not edited (a label, or a value shown).
kw::StringView* addLabel(kw::View* parent, kw::Rect frame, const char* name, const char* text,
                         kw::alignment align = kw::B_ALIGN_LEFT);

// A box with a label on its top edge (none when label is null).
kw::Box* addBox(kw::View* parent, kw::Rect frame, const char* name, const char* label);

// Rows of fields inside a box, below its label: row r starts at top(r), rows are rowHeight
// high with gap between them.
class BoxRows {
public:
    // firstGap: the room between the label (or the top border) and the first row.
    BoxRows(kw::Box* box, float rowHeight, float gap, float firstGap = 4);

    float top(int row) const;
    kw::Rect frame(int row, float left, float right) const;
    // The box's height for rows rows and bottomPad below the last one.
    float height(int rows, float bottomPad) const;
    // Makes the box that high, keeping its width.
    void fit(int rows, float bottomPad) const;

private:
    kw::Box* box_;
    float first_;
    float rowHeight_;
    float gap_;
};

} // namespace form
