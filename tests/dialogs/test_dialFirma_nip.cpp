// The company dialog questions a NIP whose checksum is wrong before storing it.

#include <gtest/gtest.h>

#include "data/database.h"
#include "data/lifecycle.h"
#include "db_fixture.h"
#include "dialogs/dialFirma.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

namespace seam = kw::seam;

class DialFirmaNip : public kwitotest::DbTest {
protected:
    void SetUp() override { DbTest::SetUp(); }
    void TearDown() override {
        // The dialogs work on the raw pointer from db.get(), so open ones are closed before the
        // database goes.
        shelltest::closeAllWindows();
        closeDatabase(db);
    }
    std::string nip() { return db->firstCell("SELECT nip FROM konfiguracja"); }
};

// 778 140 25 68 fails in its last digit: the weights 6 5 7 2 3 4 5 6 7 over the first nine digits
// give 42+35+56+2+12+0+10+30+42 = 229, and 229 mod 11 is 9, not 8.
TEST_F(DialFirmaNip, NieKeepsTheDialogOpenOnTheNipTakStores) {
    auto* d = new dialFirma("Kwitomat", db.get(), true);
    kwt::ShowAndActivate(d);
    // Taken while the window exists, so that IsAlive can be asked later without touching a pointer
    // to a closed dialog.
    const uint64_t token = d->Token();
    auto* field = kwt::Find<kw::TextControl>(d, "tfd7");
    ASSERT_TRUE(kwt::Type(field, "778 140 25 68"));
    seam::answer_alert(std::string("Nie"));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].text, "Numer NIP 778 140 25 68 jest niepoprawny.\nKontynuować?");
    EXPECT_EQ(seam::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie"}));
    EXPECT_TRUE(kwt::IsAlive(token));
    EXPECT_EQ(d->CurrentFocus(), field);
    EXPECT_EQ(nip(), "");

    seam::answer_alert(std::string("Tak"));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(token));
    EXPECT_EQ(nip(), "778 140 25 68");
}

TEST_F(DialFirmaNip, AValidNipInAnyTypedFormAsksNothing) {
    // The rounds share one configuration row. The number is stored as typed, separators and prefix
    // included, and the last round shows that an empty field replaces the PL number left by the
    // round before.
    for (const char* typed : {"7781402569", "778-140-25-69", "PL7781402569", ""}) {
        SCOPED_TRACE(typed);
        auto* d = new dialFirma("Kwitomat", db.get(), true);
        kwt::ShowAndActivate(d);
        ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(d, "tfd7"), typed));
        ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
        kwt::ProcessMessages();
        EXPECT_TRUE(seam::alerts().empty());
        EXPECT_EQ(nip(), typed);
    }
}

} // namespace
