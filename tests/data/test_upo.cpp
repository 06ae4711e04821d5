// Reading the official receipt of KSeF (UPO): its documents, and which of them is the file the
// program kept for an invoice. The receipts are the Ministry's samples of schema v4-3.

#include "db_fixture.h"

#include <gtest/gtest.h>
#include <string>

#include "data/ksef.h"
#include "data/upo.h"

using kwitotest::DbTest;

namespace {

// The Ministry's receipt of one invoice (context: a NIP).
const std::string kInvoiceUpo = R"upo(<?xml version="1.0" encoding="utf-8"?>
<Potwierdzenie xmlns="http://upo.schematy.mf.gov.pl/KSeF/v4-3">
	<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów - środowisko testowe (TE)</NazwaPodmiotuPrzyjmujacego>
	<NumerReferencyjnySesji>36950822-93-9D5A28BFDA-47C899773E-5C</NumerReferencyjnySesji>
	<Uwierzytelnienie>
		<IdKontekstu>
			<Nip>5265877635</Nip>
		</IdKontekstu>
		<SkrotDokumentuUwierzytelniajacego>kyqH+QUgP8ATWd/95IY632mP4uqibwG66Oqclq9+qno=</SkrotDokumentuUwierzytelniajacego>
	</Uwierzytelnienie>
	<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>
	<KodFormularza>FA (3)</KodFormularza>
	<Dokument>
		<NipSprzedawcy>5265877635</NipSprzedawcy>
		<NumerKSeFDokumentu>5265877635-20250916-0200A0D6723E-C2</NumerKSeFDokumentu>
		<NumerFaktury>FA/XVQUD-9997622510/04/2027</NumerFaktury>
		<DataWystawieniaFaktury>2025-09-16</DataWystawieniaFaktury>
		<DataPrzeslaniaDokumentu>2025-09-16T11:05:40.841+02:00</DataPrzeslaniaDokumentu>
		<DataNadaniaNumeruKSeF>2025-09-16T11:05:41.045+02:00</DataNadaniaNumeruKSeF>
		<SkrotDokumentu>GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8=</SkrotDokumentu>
		<TrybWysylki>Online</TrybWysylki>
	</Dokument>
</Potwierdzenie>)upo";

// The Ministry's receipt of a session that sent the same file twice (context: NIP + EU VAT).
const std::string kSessionUpo = R"upo(<?xml version="1.0" encoding="utf-8"?>
<Potwierdzenie xmlns="http://upo.schematy.mf.gov.pl/KSeF/v4-3">
	<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów - środowisko testowe (TE)</NazwaPodmiotuPrzyjmujacego>
	<NumerReferencyjnySesji>36950822-93-9D5A28BFDA-47C899773E-5C</NumerReferencyjnySesji>
	<Uwierzytelnienie>
		<IdKontekstu>
			<IdZlozonyVatUE>5265877635-ATU12345678</IdZlozonyVatUE>
		</IdKontekstu>
		<SkrotDokumentuUwierzytelniajacego>kyqH+QUgP8ATWd/95IY632mP4uqibwG66Oqclq9+qno=</SkrotDokumentuUwierzytelniajacego>
	</Uwierzytelnienie>
	<OpisPotwierdzenia>
		<Strona>1</Strona>
		<LiczbaStron>1</LiczbaStron>
		<ZakresDokumentowOd>1</ZakresDokumentowOd>
		<ZakresDokumentowDo>2</ZakresDokumentowDo>
		<CalkowitaLiczbaDokumentow>2</CalkowitaLiczbaDokumentow>
	</OpisPotwierdzenia>
	<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>
	<KodFormularza>FA (3)</KodFormularza>
	<Dokument>
		<NipSprzedawcy>5265877635</NipSprzedawcy>
		<NumerKSeFDokumentu>5265877635-20250916-020000583241-84</NumerKSeFDokumentu>
		<NumerFaktury>FA/XVQUD-9997622510/04/2027</NumerFaktury>
		<DataWystawieniaFaktury>2025-09-16</DataWystawieniaFaktury>
		<DataPrzeslaniaDokumentu>2025-09-16T11:29:41.524+02:00</DataPrzeslaniaDokumentu>
		<DataNadaniaNumeruKSeF>2025-09-16T11:29:41.824+02:00</DataNadaniaNumeruKSeF>
		<SkrotDokumentu>GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8=</SkrotDokumentu>
		<TrybWysylki>Online</TrybWysylki>
	</Dokument>	
	<Dokument>
		<NipSprzedawcy>5265877635</NipSprzedawcy>
		<NumerKSeFDokumentu>5265877635-20250916-0200A0D6723E-C2</NumerKSeFDokumentu>
		<NumerFaktury>FA/XVQUD-9997622510/04/2027</NumerFaktury>
		<DataWystawieniaFaktury>2025-09-16</DataWystawieniaFaktury>
		<DataPrzeslaniaDokumentu>2025-09-16T11:05:40.841+02:00</DataPrzeslaniaDokumentu>
		<DataNadaniaNumeruKSeF>2025-09-16T11:05:41.045+02:00</DataNadaniaNumeruKSeF>
		<SkrotDokumentu>GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8=</SkrotDokumentu>
		<TrybWysylki>Online</TrybWysylki>
	</Dokument>
</Potwierdzenie>)upo";

// The hash of the samples' file, as the kept files' hashes are written.
const std::string kSampleHash = "GZMGNVzs3krF6URKgvaw77OOeG3nJ-WGziT5xguliQ8";

// Checks how a KSeF receipt is read and matched with the file kept for an invoice. parseUpo turns
// the XML into a list of documents, or into a refusal with a reason and no documents.
// upoDocumentFor then picks the document by the file's hash, and by the invoice number when the
// hash fits more than one; upoForInvoice does the same with the hash the database holds for an
// invoice. Altered receipts are made by replacing the first occurrence of a text only, which some
// tests rely on.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    // A text that is not found leaves the receipt as it was, without an error. A search text must
    // therefore match the sample to the letter, or the test runs on an unchanged receipt.
    if (at != std::string::npos) {
        s.replace(at, from.size(), to);
    }
    return s;
}

} // namespace

TEST(Upo, TheMinistrysReceiptsGiveTheirDocuments) {
    const Upo one = parseUpo(kInvoiceUpo);
    ASSERT_TRUE(one.ok) << one.error;
    // Stops the test here when the count is wrong, because taking element 0 of an empty list is
    // undefined behaviour.
    ASSERT_EQ(one.documents.size(), 1u);
    const UpoDocument& d = one.documents[0];
    EXPECT_EQ(d.sellerNip, "5265877635");
    EXPECT_EQ(d.ksefNumber, "5265877635-20250916-0200A0D6723E-C2");
    EXPECT_EQ(d.invoiceNumber, "FA/XVQUD-9997622510/04/2027");
    EXPECT_EQ(d.issueDate, "2025-09-16");
    EXPECT_EQ(d.hash, "GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8=");
    // The receipt writes the hash in plain base64 and the program keeps it in base64url. Here the
    // + becomes - and the closing = is dropped; the two forms never compare equal without this
    // step.
    EXPECT_EQ(base64ToBase64url(d.hash), kSampleHash);
    // The number carries its own checksum, so this also shows that it was read whole, with nothing
    // cut off or added.
    EXPECT_TRUE(ksefNumberCrcValid(d.ksefNumber));

    const Upo session = parseUpo(kSessionUpo);
    ASSERT_TRUE(session.ok) << session.error;
    ASSERT_EQ(session.documents.size(), 2u);
    // Documents keep the order of the file. The second one has the number of the single receipt
    // above, though both stand for the same hash.
    EXPECT_EQ(session.documents[0].ksefNumber, "5265877635-20250916-020000583241-84");
    EXPECT_EQ(session.documents[1].ksefNumber, "5265877635-20250916-0200A0D6723E-C2");
    for (const UpoDocument& doc : session.documents) {
        EXPECT_TRUE(ksefNumberCrcValid(doc.ksefNumber)) << doc.ksefNumber;
    }
}

// XML lets the same receipt be written in many ways. What counts is the namespace address and not
// the prefix, so a reader that looked for the bare text <Dokument> would find nothing here.
TEST(Upo, PrefixesCommentsAndASignatureDoNotMatter) {
    // The same receipt with a prefix for its namespace, a comment, entities and a signature.
    std::string upo = kInvoiceUpo;
    // The root's opening tag is replaced on its own because it carries attributes and the loop
    // below looks for bare tags. The new address is in single quotes, which XML allows as well.
    upo = replaced(upo, "<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\">",
                   "<!-- podpisane -->\n<upo:Potwierdzenie "
                   "xmlns:upo='http://upo.schematy.mf.gov.pl/KSeF/v4-3' "
                   "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">");
    for (const char* name :
         {"NazwaPodmiotuPrzyjmujacego", "NumerReferencyjnySesji", "Uwierzytelnienie", "IdKontekstu",
          "Nip", "SkrotDokumentuUwierzytelniajacego", "NazwaStrukturyLogicznej", "KodFormularza",
          "Dokument", "NipSprzedawcy", "NumerKSeFDokumentu", "NumerFaktury",
          "DataWystawieniaFaktury", "DataPrzeslaniaDokumentu", "DataNadaniaNumeruKSeF",
          "SkrotDokumentu", "TrybWysylki"}) {
        const std::string n = name;
        // One replacement is enough, since each of these tags occurs once in the single receipt.
        // The brackets belong to the search text: "<Nip>" does not touch <NipSprzedawcy>.
        upo = replaced(upo, "<" + n + ">", "<upo:" + n + ">");
        upo = replaced(upo, "</" + n + ">", "</upo:" + n + ">");
    }
    // Has to come after the loop, because it looks for the prefixed closing tag. The signature it
    // adds holds a Dokument of the right namespace, but deeper than the receipt's own. That one
    // must not be taken for a second document.
    upo = replaced(upo, "</upo:Dokument>",
                   "</upo:Dokument><ds:Signature><ds:SignedInfo/><upo:Dokument>"
                   "<upo:NumerKSeFDokumentu>nie ten</upo:NumerKSeFDokumentu>"
                   "</upo:Dokument></ds:Signature>");
    upo = replaced(upo, "</Potwierdzenie>", "</upo:Potwierdzenie>");
    // Both ways of writing a character are tried: &#x2F; by its code gives / and &amp; by name
    // gives &. The number is then read as FA/XVQUD&-9997622510/04/2027.
    upo = replaced(upo, "FA/XVQUD", "FA&#x2F;XVQUD&amp;");
    const Upo r = parseUpo(upo);
    ASSERT_TRUE(r.ok) << r.error;
    // Still one document: the one inside the signature was not counted.
    ASSERT_EQ(r.documents.size(), 1u);
    EXPECT_EQ(r.documents[0].ksefNumber, "5265877635-20250916-0200A0D6723E-C2");
    EXPECT_EQ(r.documents[0].invoiceNumber, "FA/XVQUD&-9997622510/04/2027");
}

TEST(Upo, WhatIsNotAReceiptIsRefusedWithAReason) {
    // Each text fails in its own way: no XML at all, XML cut off or followed by more, a wrong
    // namespace, a broken tag, an unknown entity, or a correct receipt that lacks what the program
    // needs. The sentence is compared whole, so changing its wording in the parser means changing
    // it here.
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "plik nie zawiera żadnego elementu"},
        {"to nie jest XML", "plik nie jest dokumentem XML"},
        {kInvoiceUpo + "<a/>", "po elemencie głównym jest jeszcze tekst"},
        {kInvoiceUpo.substr(0, kInvoiceUpo.size() / 2), "plik jest niekompletny"},
        {replaced(kInvoiceUpo, "http://upo.schematy.mf.gov.pl/KSeF/v4-3",
                  "http://crd.gov.pl/wzor/2025/06/25/13775/"),
         "plik nie jest urzędowym poświadczeniem odbioru (UPO) KSeF"},
        {"<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><Potwierdzenie/>",
         "plik zawiera deklarację typu dokumentu"},
        {replaced(kInvoiceUpo, "</NumerFaktury>", "</NumerFaktur>"),
         "plik nie jest poprawnym dokumentem XML"},
        {replaced(kInvoiceUpo, "GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8=", ""),
         "w poświadczeniu odbioru brakuje numeru KSeF lub skrótu dokumentu"},
        {"<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\"/>",
         "poświadczenie odbioru nie wymienia żadnej faktury"},
        {replaced(kInvoiceUpo, "FA/XVQUD", "FA&bogus;"), "plik nie jest poprawnym dokumentem XML"},
    };
    for (const auto& c : cases) {
        const Upo r = parseUpo(c.text);
        EXPECT_FALSE(r.ok) << c.text.substr(0, 60);
        EXPECT_EQ(r.error, c.says) << c.text.substr(0, 60);
        // A refused receipt gives no documents, even when some were read before the error, as with
        // the extra element after the end. A caller can then not use half a receipt by mistake.
        EXPECT_TRUE(r.documents.empty());
    }
    // Deep nesting is refused, not followed down.
    std::string deep;
    // A parser that calls itself for each level would use stack for each of the 10000 elements and
    // could crash instead of answering. Only the refusal matters here, not its wording.
    for (int i = 0; i < 10000; ++i) {
        deep += "<a>";
    }
    EXPECT_FALSE(parseUpo(deep).ok);
}

using UpoOfKeptFile = DbTest;

TEST_F(UpoOfKeptFile, OnlyTheReceiptOfTheKeptFileGivesItsNumber) {
    // A file kept for invoice 7; a receipt of KSeF for exactly that file.
    const std::string xml = "<Faktura/>";
    // Keeping the file also stores its hash, which the next lines read back for invoice 7. The
    // test data has no such invoice row; the kept file alone is enough for the match.
    ASSERT_EQ(ksefKeepFile(*db, 7, xml), SQLITE_OK);
    const KsefRecord kept = ksefRecord(*db, 7);
    // The expected hash is written out, so a change in how it is made or encoded shows here first.
    // The receipts below are built from it and would otherwise fail with a less clear result.
    ASSERT_EQ(kept.skrot, "XWAwbj918SGCaDlMnqGTNpRl32IykC0imJOL6KKYyFs");
    // The same hash as a receipt writes it. It has no + or /, so the closing = is the only
    // difference between the two forms.
    const std::string ours = replaced(kInvoiceUpo, "GZMGNVzs3krF6URKgvaw77OOeG3nJ+WGziT5xguliQ8=",
                                      "XWAwbj918SGCaDlMnqGTNpRl32IykC0imJOL6KKYyFs=");
    // The receipt gives another invoice number than FA/1/2027, yet the document is found: when a
    // single document has the hash, the number is not asked.
    UpoMatchResult m = upoDocumentFor(parseUpo(ours), kept.skrot, "FA/1/2027");
    ASSERT_EQ(m.match, UpoMatch::Found);
    EXPECT_EQ(m.document.ksefNumber, "5265877635-20250916-0200A0D6723E-C2");
    // The same question by the invoice's id. The hash now comes from the database, so the answer
    // has to be the same as above.
    m = upoForInvoice(*db, 7, parseUpo(ours), "FA/1/2027");
    ASSERT_EQ(m.match, UpoMatch::Found);
    EXPECT_EQ(m.document.ksefNumber, "5265877635-20250916-0200A0D6723E-C2");
    // Another invoice has no file kept: the receipt is none of its.
    EXPECT_EQ(upoForInvoice(*db, 8, parseUpo(ours), "FA/1/2027").match, UpoMatch::NotThisFile);

    // The Ministry's receipt is of another file.
    EXPECT_EQ(upoDocumentFor(parseUpo(kInvoiceUpo), kept.skrot, "FA/1/2027").match,
              UpoMatch::NotThisFile);
    // No file kept: nothing matches, not even a receipt without hashes.
    EXPECT_EQ(upoDocumentFor(parseUpo(kInvoiceUpo), "", "").match, UpoMatch::NotThisFile);

    // The session's receipt lists that file twice under two numbers: which one is unknown.
    m = upoDocumentFor(parseUpo(kSessionUpo), kSampleHash, "FA/XVQUD-9997622510/04/2027");
    // Both documents have this hash and this invoice number, so neither test tells them apart. The
    // document is left empty, because a number picked by chance could be stored with the wrong
    // invoice.
    EXPECT_EQ(m.match, UpoMatch::Ambiguous);
    EXPECT_TRUE(m.document.ksefNumber.empty());
    // The invoice's number decides between two files of the same content.
    const std::string renamed =
        replaced(kSessionUpo, "<NumerFaktury>FA/XVQUD-9997622510/04/2027</NumerFaktury>",
                 "<NumerFaktury>FA/2/2027</NumerFaktury>");
    // Only the first document was renamed, as the replacement stops after one. Both still have the
    // hash, but FA/2/2027 fits the first alone, so its number, ending in 84, is the answer.
    m = upoDocumentFor(parseUpo(renamed), kSampleHash, "FA/2/2027");
    ASSERT_EQ(m.match, UpoMatch::Found);
    EXPECT_EQ(m.document.ksefNumber, "5265877635-20250916-020000583241-84");
}
