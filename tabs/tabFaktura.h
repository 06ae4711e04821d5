#pragma once

// The tab "Faktury [F2]": the list of stored invoices and the invoice being written, on two
// pages: "Dane ogólne [F10]" (the header and the buyer) and "Pozycje [F11]" (the lines, the
// notes and the amount due). The lines page is built and handled in tabFakturaPoz.cpp.

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tabbase/kwitoTab.h"

struct KsefChange;
struct KsefRecord;
namespace invoice {
enum class Field;
struct Finding;
struct Correction;
struct CorrectionFinding;
} // namespace invoice

class fakturadat;
class firmadat;
class invoicePrinter;
class pozfaklist;
struct pozfakdata;
class towardat;

class tabFaktura : public kwitoTab {
public:
    tabFaktura(kw::TabView* tabView, Database* db, kw::Handler* target);
    ~tabFaktura() override;

    // The least size of the tab's view that shows both pages unclipped at the current font;
    // the main window grows to it.
    kw::Point NeededSize() const { return needed_; }

    // The invoice list keeps its width: the pages, the lines list above all, take what the
    // window grows by.
    void listFollowsWidth() override {}
    // Shows the page that holds the field before focusing it.
    void focusField(kw::View* field) override;

    void MessageReceived(kw::Message* message) override;
    // A correction typed and not stored is offered first ("Zapisać korektę?"), then the invoice.
    bool CommitCurdata(bool allowCancel) override;
    bool hasChanges() const override;
    void DoCommitCurdata() override;
    bool validateTab() override;
    void curdataFromTab() override;
    void curdataToTab() override;
    void updateTab() override;

    // The general page.
    void initTab1(kw::View* page);
    // Termin = sale date + Dni days.
    void updateTermin();
    // A new invoice: today's dates, the company's town and issuer, the default term, the next
    // number, no lines.
    void makeNewForm();
    // The number makeNewForm gives a new invoice issued today.
    std::string nextNumber();
    void RefreshIndexList();
    void RefreshFirmaSymbols();
    void updatePayment();
    // A new invoice, after the save question ("Nowa faktura [F5]").
    void newRecord() override;
    // Loads the stored invoice id, after the questions about the edited line and the invoice.
    void ChangedSelection(int id) override;
    void DoFetchCurdata() override;
    // The shown invoice was perhaps paid in another window: an unchanged one is loaded again,
    // a changed one takes the stored payment into its form, so that storing it later does not
    // write the old amount back.
    void takeStoredPayment();
    void DoDeleteCurdata() override;
    // The save sequence of "Zapisz": the form normalised, checked, stored and shown again.
    void saveFromForm() override;
    // The outputs of the stored invoice as the settings ask (document kind, copies, printer,
    // text or HTML file).
    void printCurrent();
    // "Wyślij do KSeF": the shown invoice, stored first when it was changed, is handed to the
    // KSeF window (through the main window).
    void sendToKsef();
    // The same for the stored correction shown on its page.
    void sendCorrectionToKsef();
    // "Ustawienia strony": the printer and paper for this run's printouts; 0 when confirmed.
    kw::status_t PageSetup(const char* jobName);
    // "Podgląd wydruku": the stored invoice on screen as it will print.
    void printPreview();
    invoicePrinter* printer() const { return printer_.get(); }

    // The correction page "Korekta [F7]" (tabFakturaKorekta.cpp): a correction of the stored
    // invoice is written, stored and shown there; a stored one is read-only.
    void initTab3(kw::View* page);
    // "Wystaw korektę [F7]": a new correction of the shown invoice, after the save question.
    void startCorrection();
    // A stored correction (chosen in the list) on the correction page, its invoice on the others.
    // loadInvoice false keeps the invoice pages as they are (after storing from the page).
    void showStoredCorrection(int correctionId, bool loadInvoice = true);
    // Checks and stores the correction on the page; true when it was stored.
    bool storeCorrectionForm();
    // Whether the correction page is shown with a correction on it.
    bool correctionShown() const;
    // A correction typed and not stored may be dropped: false when the user keeps it.
    bool dropCorrection();
    // The correction on the page: null when none; its stored id is above 0 once stored.
    const invoice::Correction* correction() const { return correction_.get(); }

    // The lines page (tabFakturaPoz.cpp).
    void initTab2(kw::View* page);
    void updateTab2();
    void makeNewTowar();
    bool validateTowar();
    void ChangedTowarSelection(int position);
    bool CommitCurtowar();
    bool DoCommitTowardata();
    void RefreshTowarList();
    void RefreshTowarSymbols();
    void RefreshVatSymbols();

    // Positions of the general fields, "tfd0" ... "tfd9".
    enum { MIEJSCE, WYSTAWIL, DATA_WYST, DATA_SPRZ, TRANSPORT, FORMA, TERMIN, DNI, KWOTA, ZAPL };
    // Positions of the buyer fields, in the order of a contractor's fields; SYMBOL has none.
    enum {
        ONAZWA,
        OSYMBOL,
        OADRES,
        OKOD,
        OMIEJSCOWOSC,
        OTELEFON,
        OEMAIL,
        ONIP,
        OREGON,
        OBANK,
        OKONTO
    };
    // Positions of the line fields, "tftowar0" ... "tftowar5".
    enum { TNAZWA, TPKWIU, TNETTO, TRABAT, TILOSC, TJM };

    // A symbol menu: its items and the ids they stand for, in menu order.
    using MenuEntries = std::vector<std::pair<kw::MenuItem*, int>>;

    kw::TabView* pages = nullptr; // "tftbv2"
    kw::View* pageOgol = nullptr;
    kw::View* pagePozy = nullptr;
    std::array<kw::Box*, 7> boxes{};

    kw::Button* but_new = nullptr;
    kw::Button* but_del = nullptr;
    kw::Button* but_restore = nullptr;
    kw::Button* but_print = nullptr;
    kw::Button* but_ksef = nullptr;
    kw::Button* but_save = nullptr;
    kw::Button* but_paid = nullptr;
    kw::Button* but_upo = nullptr;     // "Wczytaj UPO…"
    kw::Button* but_korekta = nullptr; // "Wystaw korektę [F7]"
    std::array<kw::Button*, 4> dateButtons{};
    kw::ColumnListView* list = nullptr;

    kw::TextControl* numer = nullptr;
    kw::TextControl* ksefField = nullptr; // "Nr KSeF"
    std::array<kw::TextControl*, 10> fields{};
    std::array<kw::TextControl*, 11> buyer{};
    kw::MenuField* transportField = nullptr;
    kw::MenuField* formField = nullptr;
    kw::MenuField* firmaField = nullptr;
    kw::PopUpMenu* firmaMenu = nullptr;
    MenuEntries firmaEntries;

    // The lines page.
    kw::Button* but_psave = nullptr;
    kw::Button* but_pnew = nullptr;
    kw::Button* but_pimport = nullptr;
    kw::Button* but_pdel = nullptr;
    kw::ColumnListView* pozList = nullptr;
    std::array<kw::TextControl*, 6> towarFields{};
    std::array<kw::StringView*, 6> values{};
    kw::StringView* magazyn = nullptr;
    kw::StringView* doZaplaty = nullptr;
    kw::TextView* uwagi = nullptr;
    kw::MenuField* towarField = nullptr;
    kw::PopUpMenu* towarMenu = nullptr;
    MenuEntries towarEntries;
    kw::MenuField* vatField = nullptr;
    kw::PopUpMenu* vatMenu = nullptr;
    MenuEntries vatEntries;
    kw::MenuField* unitField = nullptr;

    // The correction page.
    kw::View* pageKorekta = nullptr;
    kw::View* korBody = nullptr; // everything but the hint, shown with a correction
    kw::StringView* korHint = nullptr;
    std::array<kw::TextControl*, 3> korInvoice{}; // number, date, KSeF number: read-only
    kw::TextControl* korNumer = nullptr;
    kw::TextControl* korData = nullptr;
    kw::TextControl* korPrzyczyna = nullptr;
    kw::TextControl* korKsef = nullptr; // the correction's own KSeF number, once stored
    kw::MenuField* korTyp = nullptr;
    kw::TabView* korPages = nullptr;
    kw::ColumnListView* korBefore = nullptr;
    kw::ColumnListView* korAfter = nullptr;
    kw::ColumnListView* korDiff = nullptr;
    kw::ColumnListView* korRates = nullptr;
    // The line editor of the lines after: name, price, discount, quantity, and the rate.
    std::array<kw::TextControl*, 4> korLine{};
    kw::MenuField* korVat = nullptr;
    kw::PopUpMenu* korVatMenu = nullptr;
    kw::Button* but_kchange = nullptr;
    kw::Button* but_kadd = nullptr;
    kw::Button* but_kremove = nullptr;
    kw::Button* but_kzero = nullptr;
    std::array<kw::TextControl*, 10> korBuyer{};
    kw::StringView* korTotals = nullptr;
    kw::StringView* korDue = nullptr;
    bool korDirty = false;

    int curvat = -1;
    firmadat* firma = nullptr;
    fakturadat* curdata = nullptr;
    towardat* towar = nullptr;
    pozfaklist* pozycje = nullptr;
    int curtowar = -1;
    bool towarDirty = false;

    // Changes whenever pozycje comes to stand for another invoice (a new one, another one
    // loaded, the invoice deleted); the import window checks it before touching the lines.
    unsigned long editSerial() const { return editSerial_; }

private:
    // updateTab() without the title: the dates and the amount paid in their forms.
    void normaliseHeader();
    std::unique_ptr<invoicePrinter> printer_;
    // Today's date, the one every date of a new invoice and of a payment takes.
    std::string today();
    kw::TextControl* buyerField(int index) const { return buyer[static_cast<size_t>(index)]; }
    void chooseBuyer(int firmaId);
    void chooseProduct(int towarId);
    void openDatePicker(kw::Message* message);
    void openImport();
    void deleteLine();
    void paid();
    // The field where the user corrects what a check found; null for none.
    kw::View* fieldOf(invoice::Field field) const;
    // Shows the findings of the checks in order: a refusal alerts and stops, a question stops
    // at "Nie"; either way the field to correct gets the focus, its page shown first. True when
    // the store may go on.
    bool goOn(const std::vector<invoice::Finding>& findings);
    // The buyer against the register (the last check of validateTab).
    void compareBuyer();
    // A change of a sent invoice was to be stored: says why it cannot be, and shows the invoice
    // as stored again with the payment and the notes as typed.
    void refuseSentChange();
    // Its sending to KSeF is "w toku": locked like a sent one until it is settled.
    bool sending();
    // The product against the register and the stock warning (the last check of
    // validateTowar); false when the user answered "Nie".
    bool compareProduct();
    // Fills a symbol menu from a query of ids and labels; each item sends what with the id
    // in an int32 field.
    void fillMenu(kw::PopUpMenu* menu, MenuEntries& entries, const std::string& query,
                  uint32_t what, const char* field);

    // The KSeF number (tabFakturaKsef.cpp): the field, its least width, and "Wczytaj UPO…"
    // beside it, ending at right.
    static float ksefFieldWidth();
    void initKsefField(kw::View* page, float right);
    // Whether the invoice as typed differs from the stored one in what its file holds.
    bool ksefContentChanged();
    // What the store does to the kept KSeF data, after the checks of the number and the rule
    // of a sent invoice; false stops the store (the user was told why).
    bool planKsef(const KsefRecord& kept, KsefChange* change);
    // "Wczytaj UPO…": the KSeF number from the official receipt of the kept file.
    void readUpo();

    // The correction page's parts (tabFakturaKorekta.cpp).
    bool handleCorrectionMessage(kw::Message* message);
    void correctionToPage();
    void correctionFromPage();
    void correctionLinesToPage();
    void correctionLineToEditor(int position);
    bool correctionLineFromEditor(pozfakdata* line);
    void closeCorrection();
    bool goOnCorrection(const std::vector<invoice::CorrectionFinding>& findings);
    void setCorrectionEditable(bool editable);
    // The KSeF number typed for a stored correction: checked and kept; false when refused.
    bool storeCorrectionKsef();
    std::unique_ptr<invoice::Correction> correction_;
    int korLineShown_ = -1; // the line after in the editor (from 1), -1 none
    int korVatId_ = -1;

    kw::Point needed_;
    unsigned long editSerial_ = 0;
    // The symbol prompt this tab opened last for an unknown buyer and for an unknown product:
    // its window (a token, null once it closed) and the name it asks about.
    struct Prompt {
        kw::uint64 token = 0;
        std::string name;
        // Whether it is still open asking about name.
        bool asks(const std::string& about) const;
    };
    Prompt buyerPrompt_;
    Prompt productPrompt_;
};

// One row of the lines list: the line's number and its ten texts.
class pozCListItem : public kw::EasyItem {
public:
    explicit pozCListItem(const std::array<std::string, 11>& texts);
    ~pozCListItem() override;
};
