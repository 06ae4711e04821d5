// The about window: its texts, their placement, the painted strip and icon, its place on the
// screen.

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "dialogs/dialAbout.h"
#include "shell_support.h"

namespace {

// Every test gets its own dialog with all its texts set before it is shown. TearDown goes through
// the open windows rather than through d, so a test may close the dialog itself and leave d
// pointing at a window that is gone.
class DialAbout : public ::testing::Test {
protected:
    void SetUp() override {
        d = new dialAbout("O programie");
        d->SetApplicationName("Kwitomat");
        d->SetVersionNumber("0.5");
        d->SetCopyrightString("Copyright © 2026 autorzy programu Kwitomat");
        d->SetText("Kwitomat wystawia faktury VAT. Uwagi prosimy kierować do autorów programu "
                   "przez ich system zgłoszeń.");
        kwt::ShowAndActivate(d);
    }
    void TearDown() override { shelltest::closeAllWindows(); }

    dialAbout* d = nullptr;
};

TEST_F(DialAbout, IsAModalFloatingWindowInTheMiddleOfTheScreen) {
    EXPECT_STREQ(d->Title(), "O programie");
    EXPECT_EQ(d->Look(), kw::B_FLOATING_WINDOW_LOOK);
    EXPECT_EQ(d->Feel(), kw::B_MODAL_APP_WINDOW_FEEL);
    EXPECT_TRUE(d->Flags() & kw::B_NOT_RESIZABLE);
    EXPECT_TRUE(d->Flags() & kw::B_NOT_ZOOMABLE);
    const kw::Rect screen = kw::Screen(d).Frame();
    const kw::Rect frame = d->Frame();
    EXPECT_FLOAT_EQ(frame.Width(), 330);
    EXPECT_FLOAT_EQ(frame.Height(), 180);
    // Centred means that half of the free space lies on each side: on a screen 1366 wide the 330
    // wide window starts at 518. The tolerance of 1 covers an odd remainder, such as 517.5 on a
    // width of 1365.
    EXPECT_NEAR(frame.left - screen.left, (screen.Width() - frame.Width()) / 2, 1);
    EXPECT_NEAR(frame.top - screen.top, (screen.Height() - frame.Height()) / 2, 1);
}

TEST_F(DialAbout, VersionFollowsTheNameOnItsBaseline) {
    auto* name = kwt::Find<kw::StringView>(d, "applicationNameSV");
    auto* version = kwt::Find<kw::StringView>(d, "versionNumberSV");
    auto* copyright = kwt::Find<kw::StringView>(d, "copyrightStringSV");
    auto* text = kwt::Find<kw::TextView>(d, "textTV");
    ASSERT_TRUE(name && version && copyright && text);
    EXPECT_TRUE(name->GetFont().IsBold());
    EXPECT_FLOAT_EQ(version->GetFont().Size(), 10);
    EXPECT_FLOAT_EQ(copyright->GetFont().Size(), 10);
    EXPECT_FLOAT_EQ(text->GetFont().Size(), 10);
    EXPECT_FALSE(text->IsEditable());
    EXPECT_FALSE(text->IsSelectable());
    EXPECT_TRUE(text->DoesWordWrap());

    // The end of the name is measured from the text itself, because the view's frame may be wider
    // than the letters it shows. The frames compared here are in the coordinates of the parent
    // view.
    const float nameEnd = name->Frame().left + name->GetFont().StringWidth("Kwitomat");
    EXPECT_GT(version->Frame().left, nameEnd);
    kw::font_height big;
    kw::font_height small;
    name->GetFont().GetHeight(&big);
    version->GetFont().GetHeight(&small);
    // A baseline lies at the top of the view plus the ascent of its font. With ascents of 18 and
    // 10 the smaller version text has to start 8 lower than the name.
    EXPECT_NEAR(name->Frame().top + big.ascent, version->Frame().top + small.ascent, 1);
    EXPECT_NEAR(version->Frame().right, d->Bounds().right - 5, 1);
    EXPECT_GE(copyright->Frame().top, name->Frame().bottom);
    shelltest::expectTidyLayout(d);
}

TEST_F(DialAbout, PaintsTheStripAndTheIcon) {
    const std::string shot = kwt::ShotPath("dialAbout.png");
    ASSERT_TRUE(kwt::Grab(d, shot));
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // The grab may be scaled by the device pixel ratio.
    const double scale = image.width() / (d->Bounds().Width());
    // Takes window coordinates and scales them to pixels of the grab: at a scale of 2 the point
    // (45, 150) reads pixel (90, 300).
    auto at = [&](double x, double y) {
        return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    EXPECT_EQ(at(5, 150), QColor(184, 184, 184));
    EXPECT_EQ(at(45, 150), QColor(216, 216, 216));
    // At (21, 10) the icon the desktop shows, the installed 32-pixel PNG, over the background
    // of its column: the transparent corners show the strip and the grey beside it.
    const QImage icon =
        QImage(QString::fromUtf8(KWITO_ICON_PNG_32)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // Bad pixels are counted and checked once after the loops, so a misplaced icon gives one
    // failure with a number instead of up to 1024.
    int differing = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor fg = icon.pixelColor(x, y);
            // The background is read from the same column at row 150, below the icon, which ends
            // at row 41. One fixed colour would not do, as the icon spans both the strip and the
            // lighter grey.
            const QColor bg = at(21 + x, 150);
            const double a = fg.alphaF();
            // Ordinary alpha blending: a black pixel with alpha 0.5 over 184 gives 92. The limit
            // of 3 per channel below leaves room for rounding.
            auto mix = [a](int f, int b) { return f * a + b * (1 - a); };
            const QColor got = at(21 + x, 10 + y);
            if (std::abs(got.red() - mix(fg.red(), bg.red())) > 3 ||
                std::abs(got.green() - mix(fg.green(), bg.green())) > 3 ||
                std::abs(got.blue() - mix(fg.blue(), bg.blue())) > 3) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(at(21, 10), QColor(184, 184, 184));
    EXPECT_NE(at(37, 26), QColor(216, 216, 216)); // the paper in the middle
}

TEST_F(DialAbout, CloseBoxClosesIt) {
    // The token is taken while the window exists; after the close d may no longer be used, and the
    // token alone tells whether the window lives.
    const uint64_t token = d->Token();
    ASSERT_TRUE(kwt::CloseWindow(d));
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(token));
}

// Looks at the bitmap without any window. Alpha 0 in the corner and 255 near the middle show that
// the icon kept its transparency and is not a filled square.
TEST(DialAboutIcon, IsOurOwnThirtyTwoSquare) {
    const auto icon = kwitomatIcon();
    ASSERT_EQ(icon->Width(), 32);
    ASSERT_EQ(icon->Height(), 32);
    EXPECT_EQ(icon->PixelAt(0, 0).alpha, 0);
    EXPECT_EQ(icon->PixelAt(15, 15).alpha, 255);
}

} // namespace
