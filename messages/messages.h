#pragma once

// Every code of the program's window messages and every name of a field they carry, defined
// here once. Windows, tabs, dialogs and tests use these names, so a misspelt code does not
// compile instead of sending a message nobody handles. The kit's own codes (B_QUIT_REQUESTED,
// B_KEY_DOWN ...) are in platform/message.h.

#include <cstdint>

#include "platform/message.h"

namespace msg {

// Between windows: posted to the main window, which hands them to the tabs, or to every
// window. A file takes them with `using namespace msg::common;` and its own window's with
// `using namespace msg::<window>;` (never `using namespace msg;`, which would bring in the
// window namespaces' names).
namespace common {
constexpr uint32_t kNewTitle = kw::code("BFNC"); // a tab's title for the window: field::kTitle
constexpr uint32_t kContractorsChanged = kw::code("RQFU");
constexpr uint32_t kGoodsChanged = kw::code("RQTU");
constexpr uint32_t kContractorAdded = kw::code("RQFL"); // by the symbol prompt
constexpr uint32_t kProductAdded = kw::code("RQTL");    // by the symbol prompt
constexpr uint32_t kVatChanged = kw::code("RQVU");
// The company data were stored: a new, untouched invoice takes the place and issuer.
constexpr uint32_t kCompanyChanged = kw::code("RQCU");
// Invoices were paid in the receivables window.
constexpr uint32_t kPaidElsewhere = kw::code("RQPU");
constexpr uint32_t kLinesImported = kw::code("RQFT");
// The date picker's reply: the main window hands it to the invoice tab whichever tab is shown,
// since the picker may be answered after another tab was chosen. Field: field::kDateField.
constexpr uint32_t kDatePicked = kw::code("TFDP");
// "Ustawienia strony" and "Podgląd wydruku": menu commands handed to the invoice tab.
constexpr uint32_t kPageSetup = kw::code("MPRS");
constexpr uint32_t kPreview = kw::code("MPRV");
// "Wystaw korektę [F7]": the menu command, handed to the invoice tab, and the tab's button.
constexpr uint32_t kCorrect = kw::code("MKOR");
// The number prompts' replies to the main window: field::kValue.
constexpr uint32_t kCopiesReply = kw::code("mNCO");
constexpr uint32_t kPaydayReply = kw::code("mPAY");
// Send the invoice field::kInvoiceId, or the correction field::kCorrectionId, to KSeF (the
// invoice tab asks the main window, which hands it to the KSeF window).
constexpr uint32_t kSendToKsef = kw::code("KSSN");
// Invoices changed their KSeF state (a number came): the invoice tab shows it.
constexpr uint32_t kKsefChanged = kw::code("KSCH");
} // namespace common

// The names of the fields.
namespace field {
constexpr char kTitle[] = "_newtitle";       // string: kNewTitle
constexpr char kTitleTab[] = "_tab";         // pointer: the kwitoTab whose title it is
constexpr char kValue[] = "_value";          // string: the number prompt's text
constexpr char kDateField[] = "_datefield";  // pointer: the text control the picker fills
constexpr char kX[] = "_x";                  // int32: a calendar cell's column
constexpr char kY[] = "_y";                  // int32: and its row
constexpr char kTransport[] = "_st";         // string: the chosen means of transport
constexpr char kPaymentForm[] = "_fp";       // string: the chosen form of payment
constexpr char kContractorId[] = "_firmaid"; // int32: the chosen buyer
constexpr char kProductId[] = "_towarid";    // int32: the chosen product
constexpr char kVatId[] = "_vatid";          // int32: the chosen VAT rate
constexpr char kUnit[] = "_jm";              // string: the chosen unit
constexpr char kMonth[] = "_miesid";         // int32: the chosen month, 1 ... 12
constexpr char kInvoiceId[] = "_fakturaid";  // int32: an invoice
constexpr char kCorrectionId[] = "_korid";   // int32: a correction invoice
constexpr char kDone[] = "_done";            // int32: invoices of a batch with an end
constexpr char kTotal[] = "_total";          // int32: invoices of the batch
constexpr char kText[] = "_text";            // string: a Polish sentence for the user
constexpr char kFilter[] = "_filter";        // string: the chosen filter's key
constexpr char kEnvironment[] = "_env";      // int32: the chosen KSeF environment
constexpr char kOfflineMode[] = "_tryb";     // int32: the chosen offline mode
constexpr char kUnreachable[] = "_brakksef"; // bool: KSeF could not be reached
constexpr char kKorType[] = "_typ";          // int32: the chosen type of a correction, 1 ... 3
} // namespace field

// The main window's menu commands.
namespace menu {
constexpr uint32_t kAbout = kw::code("MABO");
// "Kopia zapasowa…" and "Przywróć z kopii…".
constexpr uint32_t kBackup = kw::code("MBAK");
constexpr uint32_t kRestore = kw::code("MRES");
constexpr uint32_t kOriginal = kw::code("MPOR");
constexpr uint32_t kCopy = kw::code("MPKO");
constexpr uint32_t kDuplicate = kw::code("MPKD");
constexpr uint32_t kOriginalCopies = kw::code("MPKE");
constexpr uint32_t kCompany = kw::code("MKOF");
constexpr uint32_t kVatRates = kw::code("MKOV");
constexpr uint32_t kPayday = kw::code("MPAY");
constexpr uint32_t kPrinter = kw::code("MPPS");
constexpr uint32_t kText80 = kw::code("MPT8");
constexpr uint32_t kText136 = kw::code("MPT1");
constexpr uint32_t kHtml = kw::code("MPHT");
constexpr uint32_t kKsef = kw::code("MPKS");
constexpr uint32_t kCopies = kw::code("MNCO");
constexpr uint32_t kSimpleNumbering = kw::code("MFSI");
constexpr uint32_t kKsefSettings = kw::code("MKSU");
constexpr uint32_t kKsefWindow = kw::code("MKSW");
constexpr uint32_t kKsefSend = kw::code("MKSS"); // Ctrl+K: the shown invoice to KSeF
constexpr uint32_t kMonthlySales = kw::code("MSTM");
constexpr uint32_t kReceivables = kw::code("MSTN");
constexpr uint32_t kPurchases = kw::code("MSTZ");
// "Certyfikat offline KSeF…" and "Wystaw offline (offline24)".
constexpr uint32_t kOfflineCertificate = kw::code("MKOC");
constexpr uint32_t kIssueOffline = kw::code("MDOF");
} // namespace menu

// The invoice tab: its buttons, fields, menus and lists on both pages.
namespace faktura {
constexpr uint32_t kNew = kw::code("TFBN");
constexpr uint32_t kRestore = kw::code("TFBR");
constexpr uint32_t kDelete = kw::code("TFBD");
constexpr uint32_t kPrint = kw::code("TFBP");
constexpr uint32_t kSendKsef = kw::code("TFBK"); // "Wyślij do KSeF", and Ctrl+K
constexpr uint32_t kSave = kw::code("TFBS");
constexpr uint32_t kPaid = kw::code("TFBI");
constexpr uint32_t kListSelect = kw::code("TFLS");
constexpr uint32_t kListInvoke = kw::code("TFLI");
constexpr uint32_t kDaysChanged = kw::code("TFCT");
constexpr uint32_t kDateButton = kw::code("TFCB");
constexpr uint32_t kTransport = kw::code("TFMS");
constexpr uint32_t kPaymentForm = kw::code("TFMF");
constexpr uint32_t kBuyer = kw::code("TFMY");
constexpr uint32_t kFieldChanged = kw::code("TFDC");
// "Wczytaj UPO…" beside "Nr KSeF".
constexpr uint32_t kReadUpo = kw::code("TFUP");
// A line editor field changed.
constexpr uint32_t kLineChanged = kw::code("TFDD");
// The lines page's buttons, lists and menus, handled in both halves of the tab.
constexpr uint32_t kLineSave = kw::code("TFB0");
constexpr uint32_t kLineNew = kw::code("TFB1");
constexpr uint32_t kLineImport = kw::code("TFB2");
constexpr uint32_t kLineDelete = kw::code("TFB3");
constexpr uint32_t kLineSelect = kw::code("TFPS");
constexpr uint32_t kLineInvoke = kw::code("TFPI");
constexpr uint32_t kProduct = kw::code("TFMT");
constexpr uint32_t kVat = kw::code("TFMV");
constexpr uint32_t kUnit = kw::code("TFMJ");
// The correction page: a header field or the buyer typed, the type and the rate chosen, a line
// after chosen or typed, and the line commands.
constexpr uint32_t kKorHeaderChanged = kw::code("TFKC");
constexpr uint32_t kKorType = kw::code("TFKT");
constexpr uint32_t kKorAfterSelect = kw::code("TFKA");
constexpr uint32_t kKorLineTyped = kw::code("TFKL");
constexpr uint32_t kKorRate = kw::code("TFKV");
constexpr uint32_t kKorChange = kw::code("TFKE");
constexpr uint32_t kKorAdd = kw::code("TFKD");
constexpr uint32_t kKorRemove = kw::code("TFKR");
constexpr uint32_t kKorZero = kw::code("TFKZ");
constexpr uint32_t kKorBuyerTyped = kw::code("TFKB");
} // namespace faktura

// The goods tab.
namespace towar {
constexpr uint32_t kNew = kw::code("TTBN");
constexpr uint32_t kRestore = kw::code("TTBR");
constexpr uint32_t kDelete = kw::code("TTBD");
constexpr uint32_t kSave = kw::code("TTBS");
constexpr uint32_t kSell = kw::code("TTBL");
constexpr uint32_t kMargin = kw::code("TTBM");
constexpr uint32_t kImport = kw::code("TTBI");
constexpr uint32_t kFieldChanged = kw::code("TTDC");
constexpr uint32_t kNotesChanged = kw::code("TTNC");
constexpr uint32_t kUnit = kw::code("TTMJ");
constexpr uint32_t kVat = kw::code("TTMV");
constexpr uint32_t kListSelect = kw::code("TTLS");
constexpr uint32_t kListInvoke = kw::code("TTLI");
} // namespace towar

// The contractors tab. Its buttons reuse the invoice tab's codes: each tab gets only its
// own window's messages, so the values never meet.
namespace firma {
constexpr uint32_t kNew = kw::code("TFBN");
constexpr uint32_t kRestore = kw::code("TFBR");
constexpr uint32_t kDelete = kw::code("TFBD");
constexpr uint32_t kSave = kw::code("TFBS");
constexpr uint32_t kPayments = kw::code("TFBP");
constexpr uint32_t kFieldChanged = kw::code("TFDC");
constexpr uint32_t kListSelect = kw::code("TFLS");
constexpr uint32_t kListInvoke = kw::code("TFLI");
} // namespace firma

// The overdue receivables window.
namespace naleznosci {
constexpr uint32_t kDaysChanged = kw::code("NADC");
constexpr uint32_t kFind = kw::code("NAFI");
constexpr uint32_t kPay = kw::code("NAPY");
constexpr uint32_t kPayAll = kw::code("NAPA");
constexpr uint32_t kListInvoked = kw::code("NALI");
constexpr uint32_t kWho = kw::code("NAWO");
} // namespace naleznosci

// One customer's receivables.
namespace nalodb {
constexpr uint32_t kClose = kw::code("DNOC");
} // namespace nalodb

// The monthly sales statistics.
namespace stat {
constexpr uint32_t kMonth = kw::code("STMI");
constexpr uint32_t kFieldChanged = kw::code("STDC");
constexpr uint32_t kFind = kw::code("STFI");
constexpr uint32_t kListInvoked = kw::code("STLI");
constexpr uint32_t kListSelected = kw::code("STLS");
} // namespace stat

// The date picker.
namespace calendar {
constexpr uint32_t kCell = kw::code("CBCA");
constexpr uint32_t kNextMonth = kw::code("CBNM");
constexpr uint32_t kPrevMonth = kw::code("CBPM");
constexpr uint32_t kNextYear = kw::code("CBNY");
constexpr uint32_t kPrevYear = kw::code("CBPY");
constexpr uint32_t kOk = kw::code("CBOK");
} // namespace calendar

// The company data dialog.
namespace company {
constexpr uint32_t kChanged = kw::code("FIDC");
constexpr uint32_t kOk = kw::code("FIOK");
constexpr uint32_t kCancel = kw::code("FICA");
} // namespace company

// Importing the lines of another invoice.
namespace importing {
constexpr uint32_t kImport = kw::code("DIIM");
constexpr uint32_t kInvoke = kw::code("DILI");
} // namespace importing

// The number prompt (copies, payment term).
namespace number {
constexpr uint32_t kOk = kw::code("NUOK");
constexpr uint32_t kChanged = kw::code("NUDC");
} // namespace number

// The symbol prompt (a new contractor or product from the invoice).
namespace symbol {
constexpr uint32_t kOk = kw::code("SYOK");
constexpr uint32_t kCancel = kw::code("SYCA");
constexpr uint32_t kChanged = kw::code("SYDC");
} // namespace symbol

// The one-line text prompt.
namespace text {
constexpr uint32_t kOk = kw::code("TXOK");
constexpr uint32_t kCancel = kw::code("TXCA");
constexpr uint32_t kChanged = kw::code("TXDC");
} // namespace text

// The VAT rates window.
namespace vat {
constexpr uint32_t kNew = kw::code("DVBN");
constexpr uint32_t kSave = kw::code("DVBS");
constexpr uint32_t kDelete = kw::code("DVBD");
constexpr uint32_t kFieldChanged = kw::code("DVDC");
constexpr uint32_t kListInvoked = kw::code("DVLI");
constexpr uint32_t kListSelected = kw::code("DVLS");
constexpr uint32_t kKindChosen = kw::code("DVKC"); // a kind for KSeF picked ("_kind")
} // namespace vat

// "Ustawienia KSeF".
namespace ksefset {
constexpr uint32_t kEnvironment = kw::code("KUEN"); // field::kEnvironment
constexpr uint32_t kChooseCa = kw::code("KUCA");
constexpr uint32_t kCheck = kw::code("KUCH");
constexpr uint32_t kChecked = kw::code("KUCR"); // from the check's thread: field::kText
constexpr uint32_t kSave = kw::code("KUSV");
constexpr uint32_t kCancel = kw::code("KUCN");
// The offline certificate's section.
constexpr uint32_t kChooseCert = kw::code("KUOC");
constexpr uint32_t kChooseKey = kw::code("KUOK");
constexpr uint32_t kLoadCert = kw::code("KUOL");
constexpr uint32_t kRemoveCert = kw::code("KUOR");
} // namespace ksefset

// The choice of an offline mode.
namespace offlinemode {
constexpr uint32_t kMode = kw::code("OMMD"); // field::kOfflineMode
constexpr uint32_t kEnd = kw::code("OMEN");  // the end of the outage typed
constexpr uint32_t kOk = kw::code("OMOK");
constexpr uint32_t kCancel = kw::code("OMCN");
} // namespace offlinemode

// The KSeF window.
namespace ksefwin {
constexpr uint32_t kStateFilter = kw::code("KWFS"); // field::kFilter
constexpr uint32_t kMonthFilter = kw::code("KWFM"); // field::kFilter
constexpr uint32_t kSendSelected = kw::code("KWSS");
constexpr uint32_t kSendAll = kw::code("KWSA");
constexpr uint32_t kSaveUpo = kw::code("KWUP");
constexpr uint32_t kCancel = kw::code("KWCN");
constexpr uint32_t kListSelect = kw::code("KWLS");
// From the sending thread: field::kDone, kTotal, kInvoiceId or kCorrectionId, kText.
constexpr uint32_t kProgress = kw::code("KWPR");
// The sending thread ended: field::kText the summary, field::kUnreachable when KSeF could
// not be reached.
constexpr uint32_t kFinished = kw::code("KWFI");
// The offline queue.
constexpr uint32_t kQueueSelect = kw::code("KWQL");
constexpr uint32_t kSendQueue = kw::code("KWQS");
constexpr uint32_t kTechnicalCorrection = kw::code("KWQK");
} // namespace ksefwin

// "Faktury zakupu" and the windows it opens.
namespace zakupy {
constexpr uint32_t kSearch = kw::code("ZKSZ");     // the search line changed
constexpr uint32_t kUnpaid = kw::code("ZKNZ");     // the "niezapłacone" box
constexpr uint32_t kFromMonth = kw::code("ZKOD");  // field::kFilter: YYYY-MM, "" incremental
constexpr uint32_t kToMonth = kw::code("ZKDO");    // field::kFilter: YYYY-MM
constexpr uint32_t kFetch = kw::code("ZKPB");      // "Pobierz z KSeF"
constexpr uint32_t kCancel = kw::code("ZKAN");     // "Anuluj"
constexpr uint32_t kPaid = kw::code("ZKZP");       // "Zapłacono…"
constexpr uint32_t kShow = kw::code("ZKPK");       // "Pokaż" (and a double click)
constexpr uint32_t kSaveXml = kw::code("ZKXM");    // "Zapisz XML…"
constexpr uint32_t kListSelect = kw::code("ZKLS"); // the selection changed
// From the fetching thread: field::kDone, kTotal, kText.
constexpr uint32_t kProgress = kw::code("ZKPR");
// The fetch ended: field::kText the summary.
constexpr uint32_t kFinished = kw::code("ZKFI");
// The payment dialog: its buttons, and its answer to the list (field::kText the KSeF number,
// field::kValue the date, "" for not paid).
constexpr uint32_t kPayStore = kw::code("ZKPS");
constexpr uint32_t kPayUndo = kw::code("ZKPU");
constexpr uint32_t kPaySet = kw::code("ZKPT");
// The view of one invoice.
constexpr uint32_t kPrint = kw::code("ZKDR");
} // namespace zakupy

// The print preview.
namespace preview {
constexpr uint32_t kPrevious = kw::code("PVPR");
constexpr uint32_t kNext = kw::code("PVNX");
} // namespace preview

// The benchmark's receivables window (bench/window.cpp), to its own application.
namespace bench {
constexpr uint32_t kFill = kw::code("BNGO");  // the window is up: fill it
constexpr uint32_t kDrawn = kw::code("BNDR"); // every event of the fill handled
constexpr uint32_t kType = kw::code("BNTY");  // the chooser's window is up: click and type
constexpr uint32_t kPick = kw::code("BNPK");  // an item of the chooser's field (never chosen)
} // namespace bench

} // namespace msg
