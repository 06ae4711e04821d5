// The KSeF FA(3) file of a correction invoice: for each of the Ministry's correction samples a
// correction of the same kind made through the correction functions validates against the
// schema and carries the sample's correction elements with the same signs; a return, a rate
// change and a correction to zero of an invoice without a KSeF number as well.

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "data/ksef.h"
#include "fixed_clock.h"
#include "invoice/correction.h"
#include "invoice_fixture.h"
#include "ksef_schema.h"

namespace {

using kwitotest::FixedClock;
using kwitotest::InvoiceTest;
using kwitotest::LineSpec;
using namespace invoice;

// These are ids of rows in stawka_vat, not percentages. SetUp checks that the two rows hold the
// rates meant here.
constexpr int k23 = 6, k8 = 7;

// Reads the first element of that name at or after `from`, which lets a test look inside one
// block, such as the Nazwa that follows <Podmiot2>. If the block was not found, `from` is npos and
// the answer is "(none)", the same as for a missing element.
std::string element(const std::string& xml, const std::string& name, std::size_t from = 0) {
    const std::string open = "<" + name + ">";
    const std::size_t a = xml.find(open, from);
    if (a == std::string::npos) {
        return "(none)";
    }
    const std::size_t b = xml.find("</" + name + ">", a);
    return xml.substr(a + open.size(), b - a - open.size());
}

// Counts the places where the text occurs. The callers pass tags with their brackets, so a longer
// tag name with the same beginning is not counted.
int occurrences(const std::string& xml, const std::string& part) {
    int n = 0;
    for (std::size_t at = xml.find(part); at != std::string::npos; at = xml.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A sample that cannot be opened gives an empty string, which the caller has to check before
// comparing.
std::string sample(int n) {
    std::ifstream in(kwitotest::ksefDir() + "/przyklady/FA_3_Przykład_" + std::to_string(n) +
                     ".xml");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// "-", "0" or "+" for an amount, "(none)" when the element is missing.
std::string sign(const std::string& xml, const std::string& name) {
    const std::string v = element(xml, name);
    if (v == "(none)") {
        return v;
    }
    if (!v.empty() && v[0] == '-') {
        return "-";
    }
    // Nothing but zeros and the point means zero: "0.00" gives "0", "8.00" gives "+", and "-37.40"
    // was caught above.
    return v.find_first_not_of("0.") == std::string::npos ? "0" : "+";
}

// Fixture for corrections: corrected() stores the invoice to be corrected, the test makes and
// stores a correction of it, and fileOf() builds the file from what was stored.
class KsefCorrection : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        setCompany("ABC AGD sp. z o. o.", "", "778-140-25-69");
        // Today's 23 % and 8 % come with a new file; 12 % has no FA(3) code.
        ASSERT_EQ(db->exec("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES "
                           "(9, '12%', 12, 1)"),
                  SQLITE_OK);
        // The tests name these rates by id, so a seed with other ids has to stop them here and not
        // show up later as wrong sums.
        ASSERT_EQ(one("SELECT nazwa FROM stawka_vat WHERE id = 6"), "23%");
        ASSERT_EQ(one("SELECT nazwa FROM stawka_vat WHERE id = 7"), "8%");
    }

    // The corrected invoice: one buyer, the given lines, and a KSeF number unless "".
    int corrected(const std::string& number, const std::string& issued, const std::string& sold,
                  const std::vector<LineSpec>& lines, const std::string& ksefNumber) {
        fakturadat f = sampleHeader();
        f.nazwa = number;
        f.data_wystawienia = issued;
        f.data_sprzedazy = sold;
        f.onazwa = "CDE sp. j.";
        f.oadres = "ul. Sadowa 1 lok. 3";
        f.okod = "00-002";
        f.omiejscowosc = "Kraków";
        f.onip = "1111111111";
        const int id = store(f, lines);
        // An invoice that counts as being in KSeF has both a kept file and a number, and the file
        // is kept first. These are EXPECTs because ASSERT cannot be used in a function that
        // returns a value.
        if (!ksefNumber.empty()) {
            EXPECT_EQ(ksefKeepFile(*db, id, "<Faktura/>"), SQLITE_OK);
            EXPECT_EQ(ksefSetNumber(*db, id, ksefNumber), SQLITE_OK);
        }
        return id;
    }

    // Reads the correction back from the database, so what is tested is what was stored and not
    // the object in memory.
    KsefResult fileOf(int correctionId) {
        KsefExtras e;
        // Given outright, so the creation time does not depend on the fixed clock below.
        e.generatedAt = 1773568800; // 2026-03-15
        e.systemInfo = "Kwitomat";
        return ksefCorrectionXml(gatherCorrection(*db, correctionId), e);
    }

    // No correction in the cases is issued after this day; the latest ones are dated on it.
    FixedClock clock{2026, 7, 15};
};

// One correction: the invoice's lines, what is changed, and the fragments to find. With a sample
// number the file is also compared with that sample.
struct Case {
    const char* name;
    int sample;       // the Ministry's sample it matches, 0 for none
    bool sampleLines; // the sample states its lines before and after as we do
    std::vector<LineSpec> lines;
    std::string ksefNumber;
    std::string issued; // the correction's issue date
    CorrectionType type;
    std::string reason;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work on
    // the correction they are given.
    void (*change)(Correction&);
    std::vector<std::string> expected;
};

TEST_F(KsefCorrection, EachSampleKindValidatesAndCarriesTheSamplesElementsAndSigns) {
    // Skipped at once and not at the end, since the samples come from the same folder as the
    // schema.
    if (kwitotest::ksefDir().empty()) {
        GTEST_SKIP() << "the FA(3) schema and samples are not here";
    }
    const std::string nr = "9999999999-20230908-8BEF280C8D35-4D";
    const LineSpec fridge{"lodówka Zimnotech mk1", "", "1.00", "szt.", "1626.01", "0.00", k23};
    // The VAT of a correction is the difference of two rounded amounts, not the VAT of the
    // difference. In the return, ten cables make 199.90 with 45.98 VAT and seven make 139.93 with
    // 32.18, so P_14_1 is -13.80, whereas 23 % of 59.97 would round to 13.79. The rate change
    // takes 100.00 and 23.00 from one group and puts 100.00 and 8.00 in another, which leaves
    // -15.00 to settle.
    const std::vector<Case> cases = {
        {"price cut (sample 2)",
         2,
         true,
         {fridge},
         nr,
         "2026-03-15",
         CorrectionType::Other,
         "obniżka ceny o 200 zł z uwagi na uszkodzenia estetyczne",
         [](Correction& c) { c.after[0].line.netto = "1463.41"; },
         {"<P_13_1>-162.60</P_13_1>", "<P_14_1>-37.40</P_14_1>", "<P_15>-200.00</P_15>",
          "<P_9A>1463.41</P_9A>", "<P_9A>1626.01</P_9A>", "<NrFaKorygowanej>FV2026/02/150<",
          "<DataWystFaKorygowanej>2026-02-15<", "<P_6>2026-01-27</P_6>"}},
        {"price cut as a discount (sample 3)",
         3,
         false,
         {fridge},
         nr,
         "2026-03-15",
         CorrectionType::Other,
         "obniżka ceny o 200 zł z uwagi na uszkodzenia estetyczne",
         [](Correction& c) { c.after[0].line.rabat = "10"; },
         {"<P_13_1>-162.60</P_13_1>", "<P_14_1>-37.40</P_14_1>", "<P_15>-200.00</P_15>"}},
        {"buyer's name (sample 5)",
         5,
         true,
         {fridge},
         nr,
         "2026-04-01",
         CorrectionType::InvoicePeriod,
         "błędna nazwa nabywcy",
         [](Correction& c) {
             // The checks below go by this flag when they expect the old buyer in Podmiot2K. No
             // amount changes, so P_15 has to be 0.00.
             c.buyerCorrected = true;
             c.buyerAfter.nazwa = "CeDeE s.c.";
         },
         {"<P_15>0.00</P_15>"}},
        {"rebate in the correction's period (sample 6)",
         6,
         false,
         {{"lodówka Zimnotech mk1", "", "100.00", "szt.", "1626.01", "0.00", k23}},
         nr,
         "2026-07-15",
         CorrectionType::CorrectionPeriod,
         "rabat 50000 z uwagi na poziom zakupów pierwszym półroczu 2026",
         [](Correction& c) { c.after[0].line.netto = "1219.50"; },
         {"<P_13_1>-40651.00</P_13_1>", "<P_14_1>-9349.73</P_14_1>", "<P_15>-50000.73</P_15>"}},
        {"rebate on a line of a thousand (sample 7)",
         7,
         false,
         {{"lodówka Zimnotech mk1", "", "1000.00", "szt.", "1626.01", "0.00", k23}},
         nr,
         "2026-07-15",
         CorrectionType::CorrectionPeriod,
         "rabat 50000 z uwagi na poziom zakupów pierwszym półroczu 2026",
         [](Correction& c) { c.after[0].line.netto = "1585.36"; },
         {"<P_8B>1000.00</P_8B>", "<P_13_1>-40650.00</P_13_1>", "<P_14_1>-9349.50</P_14_1>",
          "<P_15>-49999.50</P_15>"}},
        {"return of goods",
         0,
         true,
         {{"Kabel USB-C 1 m", "", "10.00", "szt.", "19.99", "0.00", k23},
          {"Montaż", "", "1.00", "usł.", "100.00", "0.00", k8}},
         nr,
         "2026-03-20",
         CorrectionType::CorrectionPeriod,
         "zwrot trzech kabli",
         [](Correction& c) { c.after[0].line.ilosc = "7.00"; },
         {"<P_8B>7.00</P_8B>", "<P_8B>10.00</P_8B>", "<P_13_1>-59.97</P_13_1>",
          "<P_14_1>-13.80</P_14_1>", "<P_15>-73.77</P_15>"}},
        {"rate change",
         0,
         true,
         {{"Książka", "", "2.00", "szt.", "50.00", "0.00", k23}},
         nr,
         "2026-03-20",
         CorrectionType::InvoicePeriod,
         "błędna stawka VAT",
         [](Correction& c) { c.after[0].line.vatid = k8; },
         {"<P_13_1>-100.00</P_13_1>", "<P_14_1>-23.00</P_14_1>", "<P_13_2>100.00</P_13_2>",
          "<P_14_2>8.00</P_14_2>", "<P_15>-15.00</P_15>", "<P_12>8</P_12>"}},
        {"to zero, no KSeF number",
         0,
         true,
         {fridge, {"Montaż", "", "1.00", "usł.", "100.00", "0.00", k8}},
         "",
         "2026-03-20",
         CorrectionType::InvoicePeriod,
         "faktura wystawiona omyłkowo",
         [](Correction& c) { correctToZero(c); },
         {"<NrKSeFN>1</NrKSeFN>", "<P_8B>0.00</P_8B>", "<P_13_1>-1626.01</P_13_1>",
          "<P_13_2>-100.00</P_13_2>", "<P_15>-2107.99</P_15>"}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The counter gives each invoice its own number, starting with FV2026/02/150. The first
        // case expects that very number, so a new case has to go after it.
        const int invoiceId = corrected("FV2026/02/" + std::to_string(150 + n++), "2026-02-15",
                                        "2026-01-27", k.lines, k.ksefNumber);
        Correction c = startCorrection(*db, invoiceId, k.issued);
        ASSERT_EQ(c.invoice.id, invoiceId);
        c.przyczyna = k.reason;
        c.typ = k.type;
        // Applied to a correction that starts with the invoice's own lines as its lines after, so
        // each case states just what differs. It has to come before storing.
        k.change(c);
        std::string error;
        // Stored first, because the file is gathered by the correction's id and the diff is
        // counted further down.
        ASSERT_EQ(storeCorrection(*db, c, &error), SQLITE_OK) << error;
        const KsefResult r = fileOf(c.id);
        ASSERT_EQ(r.refusal, KsefRefusal::None);
        EXPECT_EQ(kwitotest::ksefSchemaErrors(r.xml), "") << r.xml;
        EXPECT_EQ(element(r.xml, "RodzajFaktury"), "KOR");
        EXPECT_EQ(element(r.xml, "PrzyczynaKorekty"), k.reason);
        // The number of the enumerator goes into the file as it is, so the values of
        // CorrectionType must not be rearranged.
        EXPECT_EQ(element(r.xml, "TypKorekty"), std::to_string(static_cast<int>(k.type)));
        EXPECT_EQ(element(r.xml, "P_2"), c.numer);
        EXPECT_EQ(element(r.xml, "P_1"), k.issued);
        // A correction's file says nothing about payment, unlike the file of an ordinary invoice.
        EXPECT_EQ(occurrences(r.xml, "<Platnosc>"), 0);
        for (const std::string& part : k.expected) {
            EXPECT_NE(r.xml.find(part), std::string::npos) << part << "\n" << r.xml;
        }
        // Every changed line twice, before (StanPrzed) and after, under one number.
        const int changed = static_cast<int>(c.diff.lines.size());
        // Unchanged lines are left out. The return has two lines and changes one, which gives two
        // FaWiersz with one StanPrzed; the correction to zero changes both of its lines and gives
        // four and two.
        EXPECT_EQ(occurrences(r.xml, "<FaWiersz>"), 2 * changed);
        EXPECT_EQ(occurrences(r.xml, "<StanPrzed>1</StanPrzed>"), changed);
        // The buyer after in Podmiot2, the buyer as the invoice had it in Podmiot2K.
        EXPECT_EQ(element(r.xml, "Nazwa", r.xml.find("<Podmiot2>")),
                  c.buyerCorrected ? "CeDeE s.c." : "CDE sp. j.");
        // The search for "<Podmiot2>" above includes the bracket and so does not stop at
        // "<Podmiot2K>". Here the block of the old buyer is read, with the name and NIP the
        // invoice was issued with.
        if (c.buyerCorrected) {
            EXPECT_EQ(element(r.xml, "Nazwa", r.xml.find("<Podmiot2K>")), "CDE sp. j.");
            EXPECT_EQ(element(r.xml, "NIP", r.xml.find("<Podmiot2K>")), "1111111111");
        }
        // NrKSeF is just a mark with the value 1; the number itself is in NrKSeFFaKorygowanej.
        // Without a number the mark must be missing, and NrKSeFN takes its place.
        if (k.ksefNumber.empty()) {
            EXPECT_EQ(occurrences(r.xml, "<NrKSeF>"), 0);
        } else {
            EXPECT_EQ(element(r.xml, "NrKSeF"), "1");
            EXPECT_EQ(element(r.xml, "NrKSeFFaKorygowanej"), k.ksefNumber);
        }
        // The return, the rate change and the correction to zero have no sample and end here.
        if (k.sample == 0) {
            continue;
        }
        const std::string s = sample(k.sample);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(element(r.xml, "TypKorekty"), element(s, "TypKorekty"));
        // Just the presence of an element is compared, not how often it occurs, since our lines
        // may be stated in another way than the sample's.
        for (const char* name : {"NrKSeF", "NrKSeFN", "Podmiot2K", "P_13_1", "P_14_1", "P_13_2"}) {
            EXPECT_EQ(occurrences(r.xml, std::string("<") + name + ">") > 0,
                      occurrences(s, std::string("<") + name + ">") > 0)
                << name;
        }
        // Signs and not amounts are compared, as the sums need not be the sample's to the grosz:
        // our rebate of sample 6 comes to -50000.73.
        for (const char* name : {"P_13_1", "P_14_1", "P_15"}) {
            EXPECT_EQ(sign(r.xml, name), sign(s, name)) << name;
        }
        if (k.sampleLines) {
            EXPECT_EQ(occurrences(r.xml, "<FaWiersz>"), occurrences(s, "<FaWiersz>"));
            EXPECT_EQ(occurrences(r.xml, "<StanPrzed>"), occurrences(s, "<StanPrzed>"));
        }
    }
}

// The file is the document as gathered: the corrected invoice named as the correction stored
// it, and a second correction's lines before are the first one's lines after.
TEST_F(KsefCorrection, ASecondCorrectionStatesTheFirstOnesLinesAsItsLinesBefore) {
    const int id = corrected("FV 1/2026", "2026-02-15", "2026-02-15",
                             {{"Kabel", "", "10.00", "szt.", "10.00", "0.00", k23}}, "");
    Correction first = startCorrection(*db, id, "2026-03-01");
    first.przyczyna = "zwrot";
    first.after[0].line.ilosc = "8.00";
    // The first correction has to be stored before the second is started, because the second takes
    // its lines before from what is stored.
    ASSERT_EQ(storeCorrection(*db, first), SQLITE_OK);
    // The invoice gets its KSeF number only later; the first correction, not yet in KSeF, names
    // it from then on, as KSeF wants of a correction of an invoice it holds.
    ASSERT_EQ(ksefKeepFile(*db, id, "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefSetNumber(*db, id, "7781402569-20260215-0123456789AB-CD"), SQLITE_OK);
    Correction second = startCorrection(*db, id, "2026-03-02");
    second.przyczyna = "zwrot";
    second.after[0].line.ilosc = "5.00";
    ASSERT_EQ(storeCorrection(*db, second), SQLITE_OK);

    const KsefResult a = fileOf(first.id);
    const KsefResult b = fileOf(second.id);
    ASSERT_EQ(a.refusal, KsefRefusal::None);
    ASSERT_EQ(b.refusal, KsefRefusal::None);
    EXPECT_EQ(element(a.xml, "NrKSeFFaKorygowanej"), "7781402569-20260215-0123456789AB-CD");
    EXPECT_EQ(element(b.xml, "NrKSeFFaKorygowanej"), "7781402569-20260215-0123456789AB-CD");
    // The line before comes first in the file, and the search for the line after begins where that
    // one ends.
    const std::size_t before = b.xml.find("<FaWiersz>");
    EXPECT_EQ(element(b.xml, "P_8B", before), "8.00");
    EXPECT_EQ(element(b.xml, "StanPrzed", before), "1");
    EXPECT_EQ(element(b.xml, "P_8B", b.xml.find("</FaWiersz>", before)), "5.00");
    // Counted from the first correction's 8 pieces and not from the invoice's 10: three fewer at
    // 10.00 make -30.00, and with 6.90 VAT -36.90. Starting from the invoice would give -50.00.
    EXPECT_EQ(element(b.xml, "P_13_1"), "-30.00");
    EXPECT_EQ(element(b.xml, "P_15"), "-36.90");
    if (!kwitotest::ksefDir().empty()) {
        EXPECT_EQ(kwitotest::ksefSchemaErrors(a.xml), "") << a.xml;
        EXPECT_EQ(kwitotest::ksefSchemaErrors(b.xml), "") << b.xml;
    }
    // Had the first one gone to KSeF before the invoice had its number, its file stays the one
    // KSeF holds, naming none.
    ASSERT_EQ(ksefCorrectionKeepFile(*db, first.id, "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefCorrectionSetNumber(*db, first.id, "7781402569-20260301-0123456789AB-CD"),
              SQLITE_OK);
    EXPECT_EQ(element(fileOf(first.id).xml, "NrKSeFN"), "1");
}

// A line the structure cannot hold refuses the file, and the alert names the line after as the
// correction form shows it.
TEST_F(KsefCorrection, ARefusedLineIsNamedByItsPositionAfter) {
    const int id = corrected("FV 2/2026", "2026-02-15", "2026-02-15",
                             {{"Kabel", "", "1.00", "szt.", "10.00", "0.00", k23},
                              {"Klej", "", "1.00", "szt.", "5.00", "0.00", k23}},
                             "");
    Correction c = startCorrection(*db, id, "2026-03-01");
    c.przyczyna = "zmiana stawki";
    c.after[1].line.vatid = 9; // 12 % has no FA(3) code
    // Storing such a correction succeeds; the rate is refused only when the file is built.
    ASSERT_EQ(storeCorrection(*db, c), SQLITE_OK);
    // Kept in a variable because the refusal text needs the same document as the file.
    const CorrectionDocument doc = gatherCorrection(*db, c.id);
    KsefExtras e;
    e.generatedAt = 1773568800;
    const KsefResult r = ksefCorrectionXml(doc, e);
    EXPECT_EQ(r.refusal, KsefRefusal::Rate);
    EXPECT_EQ(r.xml, "");
    EXPECT_EQ(r.line, 2);
    const std::string text = ksefCorrectionRefusalText(r, doc);
    EXPECT_NE(text.find("Stawka VAT „12%” w pozycji 2"), std::string::npos) << text;
}

} // namespace
