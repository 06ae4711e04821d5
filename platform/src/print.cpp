/*
 * Prints views on paper or into a PDF file through Qt. The choices made in a dialog or passed in a
 * Message are kept in the job's QPrinter; BeginJob settles the output and opens a painter on it,
 * DrawView paints on the current page, SpoolPage closes that page, and CommitJob or CancelJob lets
 * the painter go. Drawing and spooling do nothing unless a painter was opened. Layout is in
 * points, 72 to the inch. When pages are recorded, what a view draws is also noted at its place on
 * the paper.
 */
#include <QDialogButtonBox>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "platform/src/private.h"

namespace kw {

namespace detail {

// The painter's transform gives device pixels, dividing by scale gives points, and origin adds the
// margins. At 10 pixels per point with 36-point margins, a point mapped to pixel (1000, 500) lies
// at (136, 86) on the paper.
QPointF PageRecorder::onPaper(const QPainter* painter, QPointF p) const {
    return origin + painter->transform().map(p) / scale;
}

// Only the position goes through the transform; the font size is noted as the font states it.
void PageRecorder::text(const QPainter* painter, QPointF where, const std::string& text,
                        const Font& font) {
    const QPointF at = onPaper(painter, where);
    page->texts.push_back({text, static_cast<float>(at.x()), static_cast<float>(at.y()),
                           str(font.Family()), font.Size(), font.IsBold()});
}

void PageRecorder::shape(const QPainter* painter, seam::PrintedShape::Kind kind, QPointF a,
                         QPointF b) {
    const QPointF from = onPaper(painter, a);
    const QPointF to = onPaper(painter, b);
    page->shapes.push_back({kind, static_cast<float>(from.x()), static_cast<float>(from.y()),
                            static_cast<float>(to.x()), static_cast<float>(to.y())});
}

// The painter is declared after the printer so that it is destroyed first: a QPainter must not
// outlive the device it paints on.
struct PrintJobImpl {
    std::string name;
    std::string fileName; // offered for a PDF file; the job's name when empty
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<QPainter> painter;
    bool pageOpen = false; // something was drawn on the current page
    // Set by SpoolPage and acted on by the next DrawView, so the last page is not followed by a
    // blank one.
    bool needNewPage = false;
    // Reset by BeginJob only, so the count can still be read after the job has ended.
    int32 spooled = 0;
    bool failed = false;
    seam::PrintedPage recorded; // what the current page drew, for the seam's recorder

    // A PDF file in the home folder named after the job (an invoice number holds "/").
    std::string defaultPdfLeaf() const {
        // The first name that is not empty wins. A job "FV 7/3" with no file name gives "FV-7-3".
        std::string leaf = !fileName.empty() ? fileName : name.empty() ? "wydruk" : name;
        for (char& c : leaf) {
            if (c == '/' || c == '\\' || c == ' ') {
                c = '-';
            }
        }
        return leaf;
    }
    std::string defaultPdf() const { return home_directory() + "/" + defaultPdfLeaf() + ".pdf"; }
    // The PDF file BeginJob will write (the seam's file aside), "" for a printer.
    std::string plannedPdf() const {
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            return ss(printer.outputFileName());
        }
        // The same test as in BeginJob; the two must change together, or the user is asked about a
        // different file from the one written.
        if (QPrinterInfo::availablePrinters().isEmpty() && printer.outputFileName().isEmpty()) {
            return defaultPdf();
        }
        return {};
    }

    // Page units are points: the painter's scale turns them into device pixels.
    double scale() const { return printer.resolution() / 72.0; }

    // A field that is missing leaves the printer's present setting alone, and the margins are
    // taken only when all four are there. They come last because Qt checks margins against the
    // page size and orientation in force.
    void applySettings(const Message& s) {
        std::string printerName;
        if (s.FindString("printer", &printerName) == B_OK && !printerName.empty()) {
            printer.setPrinterName(qs(printerName));
        }
        // A PDF file chosen as the printer: the file the user named, or one named after this
        // job when the user kept the name offered (so each invoice gets its own file).
        bool pdf = false;
        std::string file;
        s.FindString("output_file", &file);
        if ((s.FindBool("pdf", &pdf) == B_OK && pdf) || !file.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(qs(file.empty() ? defaultPdf() : file));
        }
        int32 size = 0;
        int32 orientation = 0;
        float l = 0;
        float t = 0;
        float r = 0;
        float b = 0;
        if (s.FindInt32("page_size", &size) == B_OK && size >= 0 &&
            size < QPageSize::LastPageSize) {
            printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(size)));
        }
        if (s.FindInt32("orientation", &orientation) == B_OK) {
            printer.setPageOrientation(orientation == 1 ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
        }
        if (s.FindFloat("margin_left", &l) == B_OK && s.FindFloat("margin_top", &t) == B_OK &&
            s.FindFloat("margin_right", &r) == B_OK && s.FindFloat("margin_bottom", &b) == B_OK) {
            printer.setPageMargins(QMarginsF(l, t, r, b), QPageLayout::Point);
        }
    }

    // Writes the fields applySettings reads, with the same names and units.
    Message settings() const {
        Message s(code("PSET"));
        s.AddString("printer", ss(printer.printerName()));
        const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
        s.AddBool("pdf", pdf);
        // The default path is left out, so the "pdf" flag alone is kept and the next job works out
        // its own file. Settings saved by job "A/1" then give "A-2.pdf" when applied to job "A/2".
        if (pdf && !printer.outputFileName().isEmpty() &&
            ss(printer.outputFileName()) != defaultPdf()) {
            s.AddString("output_file", ss(printer.outputFileName()));
        }
        s.AddInt32("page_size", static_cast<int32>(printer.pageLayout().pageSize().id()));
        s.AddInt32("orientation",
                   printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
        const QMarginsF m = printer.pageLayout().margins(QPageLayout::Point);
        s.AddFloat("margin_left", static_cast<float>(m.left()));
        s.AddFloat("margin_top", static_cast<float>(m.top()));
        s.AddFloat("margin_right", static_cast<float>(m.right()));
        s.AddFloat("margin_bottom", static_cast<float>(m.bottom()));
        return s;
    }
};

} // namespace detail

PrintJob::PrintJob(const char* jobName) : impl_(std::make_unique<detail::PrintJobImpl>()) {
    init_kit();
    impl_->name = detail::str(jobName);
    impl_->printer.setDocName(detail::qs(impl_->name));
    // The starting page, until ConfigPage or SetSettings changes it: A4 with half-inch margins.
    impl_->printer.setPageSize(QPageSize(QPageSize::A4));
    impl_->printer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
}

// A job dropped without CommitJob or CancelJob is ended here, not aborted.
PrintJob::~PrintJob() {
    if (impl_->painter != nullptr && impl_->painter->isActive()) {
        impl_->painter->end();
    }
}

// The name matters when a default path is worked out. Once such a path is stored in the printer, a
// later call does not change it.
void PrintJob::SetFileName(const char* name) {
    impl_->fileName = detail::str(name);
}

// True means the job may go on: no file would be replaced, or the user chose the first button. It
// looks at the output planned so far, so it belongs before BeginJob.
bool PrintJob::ConfirmOutputFile() {
    const std::string file = impl_->plannedPdf();
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) {
        return true;
    }
    const std::string text = "Plik " + file + " już istnieje.\nZastąpić go?";
    // Enter and Escape keep the file.
    auto* alert = new Alert("Kwitomat", text.c_str(), "Zastąp", "Anuluj", nullptr, B_WIDTH_AS_USUAL,
                            B_WARNING_ALERT);
    return alert->Go() == 0;
}

status_t PrintJob::ConfigPage() {
    detail::hooks::count_page_setup();
    // A scripted answer comes before everything else and leaves the printer's settings as they
    // were.
    if (auto answer = detail::hooks::take_page_setup_answer()) {
        return *answer ? B_OK : B_CANCELED;
    }
    if (seam::is_unattended()) {
        detail::hooks::fail("page setup nobody answered");
        return B_CANCELED;
    }
    // The printer (a PDF file among them) and the paper in one dialog, so that printing later
    // asks nothing. The number of copies is the program's own setting: that tab goes.
    if (QPrinterInfo::availablePrinters().isEmpty() && impl_->printer.outputFileName().isEmpty()) {
        // Only a file can be printed to: offer one the job's name cannot turn into folders.
        impl_->printer.setOutputFileName(detail::qs(impl_->defaultPdf()));
    }
    // The file name Qt offers for a PDF comes from the document name; an invoice number's "/"
    // would make folders of it.
    const QString docName = impl_->printer.docName();
    impl_->printer.setDocName(detail::qs(impl_->defaultPdfLeaf()));
    QPrintDialog dlg(&impl_->printer);
    dlg.setWindowTitle(QStringLiteral("Ustawienia strony"));
    dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The tab is looked up by an object name inside Qt's own dialog. Where there is no such
    // widget, the dialog stays as it is.
    if (auto* copies = dlg.findChild<QWidget*>(QStringLiteral("copiesTab"))) {
        // A tab's page is not a direct child of its QTabWidget, hence the climb through the
        // parents.
        for (QWidget* w = copies->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                tabs->removeTab(tabs->indexOf(copies));
                break;
            }
        }
    }
    if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
            ok->setText(QStringLiteral("OK"));
        }
    }
    const bool confirmed = dlg.exec() == QDialog::Accepted;
    // Put back whether the dialog was accepted or not, so the job keeps its real name.
    impl_->printer.setDocName(docName);
    return confirmed ? B_OK : B_CANCELED;
}

// Unlike ConfigPage, an unattended run is accepted here without a scripted answer.
status_t PrintJob::ConfigJob() {
    if (seam::is_unattended()) {
        return B_OK;
    }
    QPrintDialog dlg(&impl_->printer);
    return dlg.exec() == QDialog::Accepted ? B_OK : B_CANCELED;
}

// The caller owns the new message.
Message* PrintJob::Settings() const {
    return new Message(impl_->settings());
}

// Takes ownership: the message is deleted on return, so the caller must not use it again. Null
// changes nothing.
void PrintJob::SetSettings(Message* settings) {
    std::unique_ptr<Message> owned(settings);
    if (owned != nullptr) {
        impl_->applySettings(*owned);
    }
}

Rect PrintJob::PaperRect() const {
    const QRectF r = impl_->printer.pageLayout().fullRectPoints();
    return Rect(0, 0, static_cast<float>(r.width()), static_cast<float>(r.height()));
}

// Measured from the sheet's corner. A4 is 595 by 842 points, so 36-point margins give 36, 36, 559,
// 806.
Rect PrintJob::PrintableRect() const {
    const QRectF r = impl_->printer.pageLayout().paintRectPoints();
    return Rect(static_cast<float>(r.left()), static_cast<float>(r.top()),
                static_cast<float>(r.right()), static_cast<float>(r.bottom()));
}

int32 PrintJob::FirstPage() const {
    return 1;
}

int32 PrintJob::LastPage() const {
    return 1;
}

// Does nothing while a painter exists, even one that failed to begin; CommitJob or CancelJob has
// to come before another start.
void PrintJob::BeginJob() {
    if (impl_->painter != nullptr) {
        return;
    }
    // The output has to be settled before the painter begins, as QPrinter does not let it change
    // while printing. An unattended run overrides the output chosen earlier.
    if (seam::is_unattended()) {
        impl_->printer.setOutputFormat(QPrinter::PdfFormat);
        impl_->printer.setOutputFileName(detail::qs(seam::print_output()));
    } else if (QPrinterInfo::availablePrinters().isEmpty() &&
               impl_->printer.outputFileName().isEmpty()) {
        // No printer here: the page goes to a PDF file in the home folder.
        impl_->printer.setOutputFormat(QPrinter::PdfFormat);
        impl_->printer.setOutputFileName(detail::qs(impl_->defaultPdf()));
    }
    impl_->painter = std::make_unique<QPainter>();
    impl_->failed = !impl_->painter->begin(&impl_->printer);
    impl_->spooled = 0;
    impl_->recorded = seam::PrintedPage{};
    impl_->needNewPage = false;
}

// False before BeginJob, after CommitJob or CancelJob, and when the painter could not begin.
bool PrintJob::CanContinue() const {
    return impl_->painter != nullptr && !impl_->failed;
}

// Several calls may draw on one page; a new page starts only after SpoolPage. The painter is saved
// and restored around each call, so positions do not add up.
void PrintJob::DrawView(View* view, Rect rect, Point where) {
    if (view == nullptr || !CanContinue()) {
        return;
    }
    if (impl_->needNewPage) {
        impl_->printer.newPage();
        impl_->needNewPage = false;
    }
    QPainter* p = impl_->painter.get();
    p->save();
    // The painter's origin is the printable area's corner; rect's corner lands at where.
    const double s = impl_->scale();
    // Scaling comes first so that the shift below is in points. At 720 dpi the scale is 10: with
    // rect.left 20 and where.x 50, the view's x of 20 lands on pixel 500.
    p->scale(s, s);
    p->translate(where.x - rect.left, where.y - rect.top);
    // One point is added each way so that what is drawn on the right and bottom edges is not cut
    // off.
    p->setClipRect(QRectF(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1));
    detail::PageRecorder recorder;
    const bool record = detail::hooks::recording_pages();
    if (record) {
        recorder.page = &impl_->recorded;
        recorder.origin = impl_->printer.pageLayout().paintRectPoints().topLeft();
        recorder.scale = s;
        view->Impl()->recorder = &recorder;
    }
    view->Impl()->paintWith(p, rect);
    // The recorder is a local variable, so the view must not keep a pointer to it after this call.
    view->Impl()->recorder = nullptr;
    p->restore();
    impl_->pageOpen = true;
}

void PrintJob::SpoolPage() {
    if (!CanContinue()) {
        return;
    }
    ++impl_->spooled;
    impl_->needNewPage = true;
    impl_->pageOpen = false;
    if (detail::hooks::recording_pages()) {
        impl_->recorded.job = impl_->name;
        detail::hooks::record_page(impl_->recorded);
    }
    // Cleared after being handed over, so the next page does not repeat this one's texts and
    // shapes.
    impl_->recorded = seam::PrintedPage{};
}

// Ending the painter completes the output. Without a painter, CanContinue turns false and BeginJob
// can start anew.
void PrintJob::CommitJob() {
    if (impl_->painter != nullptr && impl_->painter->isActive()) {
        impl_->painter->end();
    }
    impl_->painter.reset();
}

void PrintJob::CancelJob() {
    if (impl_->painter != nullptr && impl_->painter->isActive()) {
        // Must come before end(), which on its own would complete the job as CommitJob does.
        impl_->printer.abort();
        impl_->painter->end();
    }
    impl_->painter.reset();
}

// The path is kept in the printer, so it can still be read after the job ends. It is empty when
// the output is not a PDF file.
std::string PrintJob::OutputFile() const {
    if (impl_->printer.outputFormat() != QPrinter::PdfFormat) {
        return {};
    }
    return detail::ss(impl_->printer.outputFileName());
}

int32 PrintJob::CountSpooledPages() const {
    return impl_->spooled;
}

} // namespace kw
