#pragma once

// What the report windows share: spacing, the list columns' settings, and the gross total of
// an invoice as the printed invoice computes it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "data/corrections.h"
#include "data/database.h"
#include "platform/kit.h"

namespace reportlayout {

constexpr float kMargin = 10;
constexpr float kGap = 6;
constexpr uint32_t kFollow = kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP;
// Sortable by a header click, header text truncated, rows told of width changes.
constexpr uint32_t kSortableColumn = 0xC01;
constexpr uint32_t kHiddenColumn = 0xC21;
constexpr float kListMinWidth = 20;

// The width of a field for a number of a few digits in the font.
inline float numberFieldWidth(const kw::Font& font) {
    return std::ceil(std::max(60.0f, font.StringWidth("0000.00") + 12));
}

// A column's width: the given one, or more when its title needs it (a big system font).
inline float columnWidth(const char* title, float width) {
    return std::max(width, std::ceil(kw::plain_font().StringWidth(title)) + 14);
}

// The width of a list whose columns take columnsWidth: room for the vertical scroll bar and
// the border, so that the last column is not cut.
inline float listWidthFor(float columnsWidth) {
    return columnsWidth + 24;
}

// A column of a report list: its title, its width before the font is considered, its flags.
struct Column {
    const char* title;
    float width;
    uint32_t flags = kSortableColumn;
};

// The room the shown columns take in the current font.
template <std::size_t N> float columnsWidth(const Column (&columns)[N]) {
    float w = 0;
    for (const Column& c : columns) {
        if (c.flags != kHiddenColumn) {
            w += columnWidth(c.title, c.width);
        }
    }
    return w;
}

// A report list with these columns, sorted by the kit's easy-item comparison; the caller adds it.
template <std::size_t N>
kw::ColumnListView* makeList(kw::Rect frame, const char* name, uint32_t resizingMode,
                             const Column (&columns)[N]) {
    auto* list = new kw::ColumnListView(
        frame, name, resizingMode, kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
        kw::B_SINGLE_SELECTION_LIST, true, true, kw::B_FANCY_BORDER);
    for (const Column& c : columns) {
        list->AddColumn(
            new kw::ListColumn(c.title, columnWidth(c.title, c.width), c.flags, kListMinWidth));
    }
    list->SetSortFunction(&kw::EasyItem::CompareItems);
    // Columns the user widened stay so in the next window of this kind.
    list->SetLayoutKey(name);
    return list;
}

// The rows of one statement with its values bound; a failure's text goes to *error.
inline Table queried(Database& db, const std::string& sql, const SqlParams& params,
                     std::string* error) {
    Table t = db.query(sql, params);
    if (!t.ok() && error != nullptr) {
        *error = t.error;
    }
    return t;
}

// The invoice's gross total after all its corrections: its own (net price after discount,
// times quantity, plus VAT, each step rounded, then summed and rounded; kept in the file, see
// data/grosstotals.h) plus each correction's gross difference (data/corrections.h). 0.00 for
// an invoice without lines. invoiceId is the SQL expression of the invoice's id.
inline std::string grossOfInvoiceSql(const std::string& invoiceId) {
    return grossAfterCorrectionsSql(invoiceId);
}

// Whether the invoice whose id is the SQL expression invoiceId has a correction: only then is
// an amount paid beyond its gross a refund due (a correction lowered it), listed as such.
inline std::string correctedSql(const std::string& invoiceId) {
    return "EXISTS (SELECT 1 FROM korekta AS kk WHERE kk.fakturaid = " + invoiceId + ")";
}

// The remaining amount as listed: a negative one is a refund due, "zwrot" and its amount.
inline std::string remainingText(const std::string& remaining) {
    return !remaining.empty() && remaining[0] == '-' ? "zwrot " + remaining.substr(1) : remaining;
}

} // namespace reportlayout
