// The KSeF helpers of the data layer: SHA-256 against the standard's vectors, the Base64URL
// text, NIPs as they are typed, the form of a KSeF number, the verification link, and the two
// tables on a real file.

#include <gtest/gtest.h>

#include "data/ksef.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "data/sha256.h"
#include "db_fixture.h"

namespace {

using kwitotest::DbTest;

// Compares the KSeF helpers with fixed answers: digests, NIPs, KSeF numbers and verification links
// first, then the records kept in a database. hex() turns a digest into small hexadecimal letters
// so that it can be held against the published vectors. The parts build on each other: a link
// carries a NIP reduced to its digits and a Base64URL hash, and the hash stored with an empty file
// is the one the Base64URL test expects. The record tests close the database and open it again to
// see what the file itself holds.
std::string hex(const std::array<std::uint8_t, 32>& d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : d) {
        // The high half of the byte comes first: 0xaf gives 10 and then 15, so "af".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Sha256, KnownVectorsAcrossBlockBoundaries) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Padding takes one byte and the length eight, so 55 bytes fill a block exactly (55 + 1 + 8 =
    // 64) and 56 need a second one. The million letters make 15625 whole blocks, with the padding
    // in a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // 55, 56 and 64 bytes: the length just fits, just does not, a whole block.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // The size is printed instead of the input, which may be a million characters long.
        EXPECT_EQ(hex(sha256(c.input)), c.digest) << c.input.size() << " bytes";
    }
}

TEST(Sha256, Base64UrlWithoutPadding) {
    // 32 bytes give 43 characters: ten groups of three make 40, and the last two bytes make 3
    // more, where padded Base64 would add a "=".
    EXPECT_EQ(sha256Base64url(""), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    // The bytes are picked to reach the two characters in which Base64URL differs from plain
    // Base64. 0xfb starts with the bits 111110, which is 62 and so "-"; the next six bits, filled
    // from 0xff, are 63 and so "_". The lengths 1 to 4 cover both short endings and a full group.
    const std::uint8_t bytes[] = {0xfb, 0xff, 0xfe, 0x41};
    EXPECT_EQ(base64url(bytes, 1), "-w");
    EXPECT_EQ(base64url(bytes, 2), "-_8");
    EXPECT_EQ(base64url(bytes, 3), "-__-");
    EXPECT_EQ(base64url(bytes, 4), "-__-QQ");
}

TEST(Nip, TypedFormsAreTheSameTenDigits) {
    // Spaces and hyphens may stand anywhere, not just in the usual grouping, and the PL prefix may
    // be in either case.
    for (const char* typed : {"7781402569", "778-140-25-69", "778 140 25 69", "PL7781402569",
                              "pl 778-140-25-69", " 778-14-02-569 "}) {
        EXPECT_EQ(nipDigits(typed), "7781402569") << typed;
        EXPECT_TRUE(nipValid(typed)) << typed;
    }
    // A refused text gives an empty string, never the digits found so far. Nine or eleven digits,
    // a slash, a foreign prefix or a stray letter are each enough.
    for (const char* typed :
         {"", "778140256", "77814025690", "778/140/25/69", "DE7781402569", "778-140-25-6x"}) {
        EXPECT_EQ(nipDigits(typed), "") << typed;
        EXPECT_FALSE(nipValid(typed)) << typed;
    }
}

TEST(Nip, ChecksumAndTheSchemasPattern) {
    struct Case {
        const char* nip;
        bool valid;
    };
    // The first nine digits are weighted 6, 5, 7, 2, 3, 4, 5, 6, 7 and the sum modulo 11 must
    // equal the tenth. For 5260001246 the sum is 127, the remainder 6, and the last digit is 6.
    // For 1234567890 the sum is 230 and the remainder 10, which no single digit can match.
    const Case cases[] = {
        {"5260001246", true},  {"1111111111", true},  {"1234567890", false}, // remainder 10
        {"7781402568", false}, {"5260001245", false}, {"0000000000", false}, // leading zero
        {"1000000006", false}, // sums right but the schema wants no 00 after the first digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nipValid(c.nip), c.valid) << c.nip;
    }
}

TEST(KsefNumber, FormCheckCharactersAndSellersNip) {
    struct Case {
        const char* number;
        const char* seller;
        KsefNumberCheck expected;
    };
    const Case cases[] = {
        {"1111111111-20251107-080080679C57-53", "1111111111", KsefNumberCheck::Ok},
        {"1111111111-20251107-080080679c57-53", "111-111-11-11", KsefNumberCheck::Ok},
        // The Ministry's example and numbers of its receipts.
        {"5265877635-20250826-0100001AF629-AF", "5265877635", KsefNumberCheck::Ok},
        {"5265877635-20250916-0200A0D6723E-C2", "526-587-76-35", KsefNumberCheck::Ok},
        {"5265877635-20250916-010040741B3E-46", "5265877635", KsefNumberCheck::Ok},
        {"5260001246-20251107-080080679C57-BB", "1111111111", KsefNumberCheck::OtherNip},
        {"1111111111-20251107-080080679C57-53", "", KsefNumberCheck::OtherNip},
        // One character mistyped anywhere, or the check characters swapped.
        {"1111111111-20251107-080080679C57-14", "1111111111", KsefNumberCheck::BadCheck},
        {"5265877635-20250826-0100001AF629-FA", "5265877635", KsefNumberCheck::BadCheck},
        {"5265877635-20250826-0100001AF628-AF", "5265877635", KsefNumberCheck::BadCheck},
        {"5265877653-20250826-0100001AF629-AF", "5265877635", KsefNumberCheck::BadCheck},
        {"5265877635-20250827-0100001AF629-AF", "5265877635", KsefNumberCheck::BadCheck},
        {"1111111111-20251107-080080679C57", "1111111111", KsefNumberCheck::BadForm},
        {"1111111111-20251307-080080679C57-53", "1111111111", KsefNumberCheck::BadForm},
        {"1111111111-20250229-080080679C57-53", "1111111111", KsefNumberCheck::BadForm},
        {"1111111111-20251107-080080679G57-53", "1111111111", KsefNumberCheck::BadForm},
        {"1111111111 20251107 080080679C57 53", "1111111111", KsefNumberCheck::BadForm},
        {"111111111X-20251107-080080679C57-53", "1111111111", KsefNumberCheck::BadForm},
        {" 1111111111-20251107-080080679C57-53", "1111111111", KsefNumberCheck::BadForm},
        {"1111111111-20251107-080080679C57-5G", "1111111111", KsefNumberCheck::BadForm},
    };
    for (const Case& c : cases) {
        // The order of the checks shows in the results: form first, then check characters, then
        // the seller. 5265877653 differs from the seller's NIP too, yet the answer is BadCheck.
        // The form includes a real date, so month 13 and 29 February 2025 are BadForm. The
        // seller's NIP may be typed with hyphens, but the number itself may not even have a
        // leading space. An empty seller matches no number.
        EXPECT_EQ(checkKsefNumber(c.number, c.seller), c.expected) << c.number;
    }
}

TEST(KsefNumber, CheckCharactersAreTheCrc8OfTheFirst32) {
    // The Ministry's example: CRC-8 of "5265877635-20250826-0100001AF629" is 0xAF.
    EXPECT_TRUE(ksefNumberCrcValid("5265877635-20250826-0100001AF629-AF"));
    // Small letters are accepted too, so the CRC has to be taken over the capital form: the bytes
    // of "af" and "AF" differ.
    EXPECT_TRUE(ksefNumberCrcValid("5265877635-20250826-0100001af629-af"));
    // Every other pair of check characters is refused.
    int accepted = 0;
    // Inside this test the name hides the function hex() above.
    static const char hex[] = "0123456789ABCDEF";
    // The array is wrapped in a string because a loop over the array itself would also visit its
    // closing zero character.
    for (const char a : std::string(hex)) {
        for (const char b : std::string(hex)) {
            accepted +=
                ksefNumberCrcValid(std::string("5265877635-20250826-0100001AF629-") + a + b);
        }
    }
    // Of the 256 pairs only AF passes.
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(ksefNumberCrcValid(""));
    // The right check characters do not help when the text is longer than 35 characters.
    EXPECT_FALSE(ksefNumberCrcValid("5265877635-20250826-0100001AF629-AF0"));
}

TEST(KsefLink, TheMinistrysExample) {
    EXPECT_EQ(
        ksefVerifyLink("1111111111", "2026-02-01", "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE"),
        "https://qr.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
        "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE");
    // The NIP is reduced to its digits and the date turned from year first to day first. Without a
    // host argument the link points to the production address.
    EXPECT_EQ(ksefVerifyLink("PL 111-111-11-11", "2026-02-01", "x"),
              "https://qr.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/x");
}

TEST(KsefEnvironments, TheQrHostAndTheNamesFollowTheEnvironment) {
    struct Case {
        KsefEnvironment env;
        const char* key;
        const char* name;
        const char* host;
    } cases[] = {
        {KsefEnvironment::Production, "produkcja", "Produkcyjne", "qr.ksef.mf.gov.pl"},
        {KsefEnvironment::Demo, "demo", "Przedprodukcyjne (Demo)", "qr-demo.ksef.mf.gov.pl"},
        {KsefEnvironment::Test, "test", "Testowe", "qr-test.ksef.mf.gov.pl"},
        {KsefEnvironment::Custom, "wlasny", "Własny adres", "qr-test.ksef.mf.gov.pl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ksefEnvironmentKey(c.env), c.key);
        EXPECT_EQ(ksefEnvironmentFromKey(c.key), c.env);
        EXPECT_EQ(ksefEnvironmentName(c.env), c.name);
        // An address of one's own has no QR host to go with it, so Custom shares the host of Test.
        EXPECT_EQ(ksefVerifyLink("1111111111", "2026-02-01", "x", ksefQrHost(c.env)),
                  std::string("https://") + c.host + "/invoice/1111111111/01-02-2026/x");
    }
    // Nothing chosen yet, or something unknown: the real thing.
    EXPECT_EQ(ksefEnvironmentFromKey(""), KsefEnvironment::Production);
    // Keys are matched with their case: "test" is the test environment, but "TEST" is unknown.
    EXPECT_EQ(ksefEnvironmentFromKey("TEST"), KsefEnvironment::Production);
}

using KsefTables = DbTest;

TEST_F(KsefTables, KeptFileNumberAndSettingsSurviveReopeningWithTheSameMarker) {
    ASSERT_EQ(ksefKeepFile(*db, 7, "<Faktura/>"), SQLITE_OK);
    // The number is stored as given: its ending 14 is one that checkKsefNumber() answers with
    // BadCheck above, so whoever stores a number has to check it first.
    ASSERT_EQ(ksefSetNumber(*db, 7, "1111111111-20251107-080080679C57-14"), SQLITE_OK);
    ASSERT_EQ(ksefSetSetting(*db, "podstawa_zwolnienia", "art. 43 ust. 1 ustawy o VAT"), SQLITE_OK);
    // A new file written for the invoice replaces the file and hash, the number stays.
    ASSERT_EQ(ksefKeepFile(*db, 7, ""), SQLITE_OK);
    db.reset();
    OpenedDatabase again = openDatabase(dbPath);
    ASSERT_TRUE(again.db);
    db = std::move(again.db);
    // Opening the file must leave the version marker as it is.
    EXPECT_EQ(one("SELECT wersja FROM konfiguracja"), "1.6");
    const KsefRecord r = ksefRecord(*db, 7);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.numer, "1111111111-20251107-080080679C57-14");
    // This is the hash of empty content, so the second ksefKeepFile() computed it anew instead of
    // keeping the first one.
    EXPECT_EQ(r.skrot, "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
    // An empty file is still a record: found is true, and only ksefForget() below makes it false.
    EXPECT_EQ(r.plik, "");
    EXPECT_EQ(ksefSetting(*db, "podstawa_zwolnienia"), "art. 43 ust. 1 ustawy o VAT");
    // A setting never stored reads as an empty text.
    EXPECT_EQ(ksefSetting(*db, "inna"), "");
    ASSERT_EQ(ksefForget(*db, 7), SQLITE_OK);
    EXPECT_FALSE(ksefRecord(*db, 7).found);
}

TEST_F(KsefTables, AFileWithoutTheTablesGetsThemAndADeletedInvoiceTakesItsNumberAlong) {
    // As a program from before the schema steps were counted left it.
    db->exec("DROP TABLE ksef_faktura; DROP TABLE ksef_ustawienia; DROP TABLE ksef_wysylka;"
             " PRAGMA user_version = 0;");
    // The step count went back to 0 along with the dropped tables, while other tables such as
    // faktura are still in the file, so the steps run on opening must cope with tables that
    // already exist.
    db.reset();
    OpenedDatabase again = openDatabase(dbPath);
    ASSERT_TRUE(again.db);
    db = std::move(again.db);
    EXPECT_EQ(one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN"
                  " ('ksef_faktura', 'ksef_ustawienia', 'ksef_wysylka')"),
              "3");

    fakturadat f(db.get());
    f.nazwa = "1/2026";
    ASSERT_EQ(f.commit(), SQLITE_OK);
    const int id = f.id;
    ASSERT_EQ(ksefKeepFile(*db, id, "<Faktura/>"), SQLITE_OK);
    // The sending state is written with plain SQL, so that all that hangs on the invoice is there
    // when it is deleted.
    ASSERT_EQ(db->run("INSERT INTO ksef_wysylka (fakturaid, stan) VALUES (?1, 'odrzucona')", {id}),
              SQLITE_OK);
    ASSERT_EQ(f.del(), SQLITE_OK);
    // The next invoice gets the same key: it must not inherit the number, nor the state.
    EXPECT_FALSE(ksefRecord(*db, id).found);
    EXPECT_EQ(one("SELECT COUNT(*) FROM ksef_wysylka"), "0");
}

} // namespace
