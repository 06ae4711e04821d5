// Throw-away: renders the outputs for a look.
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <fstream>
#include <gtest/gtest.h>

#include "invoice_fixture.h"
#include "platform/testing.h"
#include "print/invoicePrinter.h"
#include "print/printHTML.h"

namespace {
// Draws one sample invoice by two routes, the PDF print and the filled HTML template, and then the
// Qt print dialog, leaving the results under /tmp to be looked at. The pictures are not compared
// with anything; only the dialog's copies tab, button box and OK button are checked for being
// there.
class Look : public kwitotest::InvoiceTest {};
TEST_F(Look, Render) {
    fakturadat f = sampleHeader();
    // The texts mix Polish letters, typographic quotes, a dash and a multiplication sign, and the
    // last line leaves its second field empty.
    std::vector<kwitotest::LineSpec> lines = {
        {"Mleko spożywcze 3,2% UHT karton 1 l, zgrzewka 12 szt.", "10.51.11.0", "24.00", "szt.",
         "2.89", "5.00", 3},
        {"Usługa transportowa — dowóz do klienta", "49.41.19", "1.00", "usł.", "150.00", "0.00", 4},
        {"Książka „Żółta łódź”", "58.11.1", "3.00", "egz.", "39.90", "10.00", 5},
        {"Śruby ocynkowane M8×40", "", "125.00", "kg", "12.34", "0.00", 4}};
    const int id = store(f, lines);
    // The output path and the page setup answer must be in place before printCurrent runs.
    kw::seam::set_print_output("/tmp/look.pdf");
    kw::seam::answer_page_setup(true);
    setConfig("p_mode", 0);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    printHTML h(id, db.get(), 0);
    const std::string html = h.fill(kwitotest::readFile(sampleTemplatePath()));
    std::ofstream("/tmp/look.html") << html;
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(html));
    // The width comes first because the height read below depends on where the lines wrap.
    doc.setTextWidth(794);
    QImage img(794, static_cast<int>(doc.size().height()) + 20, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn.
    img.fill(Qt::white);
    QPainter p(&img);
    doc.drawContents(&p);
    p.end();
    img.save("/tmp/look-html.png");
}
} // namespace
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
TEST(LookDialog, Dialog) {
    QPrinter printer;
    QPrintDialog dlg(&printer);
    dlg.setWindowTitle(QStringLiteral("Ustawienia strony"));
    dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto* copies = dlg.findChild<QWidget*>(QStringLiteral("copiesTab"))) {
        // The page's direct parent is a stacked widget inside the QTabWidget, so the walk climbs
        // until the cast succeeds.
        for (QWidget* w = copies->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                tabs->removeTab(tabs->indexOf(copies));
                break;
            }
        }
    } else { ADD_FAILURE() << "no copies tab"; }
    if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText("OK"); else ADD_FAILURE();
    } else ADD_FAILURE();
    dlg.show();
    // Pending events are handled first so that the dialog is laid out when it is grabbed.
    QCoreApplication::processEvents();
    dlg.grab().save("/tmp/look-dialog.png");
    // The button is found by object name or by its Polish label; the second picture shows the
    // dialog after the click.
    for (auto* b : dlg.findChildren<QPushButton*>()) if (b->objectName()=="options" || b->text().contains("Opcj")) { b->click(); }
    QCoreApplication::processEvents();
    dlg.grab().save("/tmp/look-dialog2.png");
}
