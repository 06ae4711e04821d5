// The invoice tab's two pages laid out at both window sizes: nothing clipped or overlapping,
// the lines list showing its eleven columns, a tab order that follows the form.

#include <gtest/gtest.h>

#include "faktura_fixture.h"
#include "shell_support.h"

using kwitotest::FakturaTest;

namespace {

// The parameter is the window's size, width before height.
class FakturaLook : public FakturaTest, public ::testing::WithParamInterface<kw::Point> {};

TEST_P(FakturaLook, BothPagesAreTidyAtTheWindowSizes) {
    const kw::Point size = GetParam();
    host->ResizeTo(size.x, size.y);
    kwt::ProcessMessages();
    buyerBySymbol("ALFA");
    addLine("KL", "2");
    // The quantity is typed with a decimal comma, so the list also holds a fraction.
    addLine("FA", "1,5");
    const std::string tag = std::to_string(static_cast<int>(size.x));
    for (int p : {0, 1}) {
        // Each page is brought to the front before it is checked and photographed.
        page(p);
        shelltest::expectTidyLayout(tab->view);
        shelltest::shoot(host, "faktura_" + tag + (p == 0 ? "_ogolne.png" : "_pozycje.png"));
    }
    // Every column of the lines list fits its width.
    float columns = 0;
    // The widths are added up and must leave at least 20 of the list's width free, so that all the
    // columns show without scrolling sideways.
    for (int c = 0; c < tab->pozList->CountColumns(); ++c) {
        columns += tab->pozList->ColumnAt(c)->Width();
    }
    EXPECT_EQ(tab->pozList->CountColumns(), 11);
    EXPECT_LE(columns + 20, tab->pozList->Bounds().Width());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FakturaLook,
                         ::testing::Values(kw::Point(800, 600), kw::Point(1280, 1024)),
                         [](const auto& p) { return std::to_string(static_cast<int>(p.param.x)); });

} // namespace

namespace {

using Names = std::vector<std::string>;

// Some names, such as tfd0, occur twice because the two groups of fields on the page reuse them;
// only the position in the chain tells them apart. The number passed must equal the count of names
// expected, 31 here and 14 on the second page.
TEST_F(FakturaTest, TheTabKeyFollowsTheForm) {
    EXPECT_EQ(
        focusChain(tab->numer, 31),
        (Names{"tfna",      "tfksef",  "tf_but_upo", "tfd0",   "tfd1",    "tfd2",      "tfcbut0",
               "tfd3",      "tfcbut1", "tfd4",       "tfmfst", "tfd5",    "tfmffp",    "tfd6",
               "tfcbut2",   "tfd7",    "tfd8",       "tfd9",   "tfcbut3", "tfbutpaid", "tfd0",
               "tfmsymbol", "tfd2",    "tfd3",       "tfd4",   "tfd5",    "tfd6",      "tfd7",
               "tfd8",      "tfd9",    "tfd10"}));
    page(1);
    EXPECT_EQ(focusChain(tab->towarFields[tabFaktura::TNAZWA], 14),
              (Names{"tftowar0", "tfmtsymbol", "tftowar1", "tfmv", "tftowar2", "tftowar3",
                     "tftowar4", "tftowar5", "tfmf", "tf_but_psave", "tf_but_pnew",
                     "tf_but_pimport", "tf_but_pdel", "tfuwagi"}));
}

} // namespace
