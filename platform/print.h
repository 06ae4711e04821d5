#pragma once

// Printing one page at a time through the system's print service.
//
//     kw::PrintJob job("12/03/2006");
//     if (settings) job.SetSettings(new kw::Message(*settings));
//     if (job.ConfigPage() == kw::B_OK) settings.reset(job.Settings());   // page setup
//     kw::Rect r = job.PrintableRect();
//     job.BeginJob();
//     job.DrawView(view, r, kw::Point(0, 0));   // calls view->Draw(r) on the page
//     job.SpoolPage();
//     job.CommitJob();
//
// ConfigPage lets the user choose the printer (a PDF file among them) and the paper.
// Page coordinates are points (1/72 inch), y growing downwards. The settings are a message the
// caller keeps between jobs. In tests, page setup answers and the output file are scripted
// (platform/testing.h): pages are written to a PDF file instead of a printer.

#include <memory>
#include <string>

#include "platform/message.h"
#include "platform/view.h"

namespace kw {

namespace detail {
struct PrintJobImpl;
} // namespace detail

class PrintJob {
public:
    explicit PrintJob(const char* jobName);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The name offered for a PDF file, without folder or ".pdf" (by default the job's name);
    // "/" and blanks become "-". Set it before SetSettings.
    void SetFileName(const char* name);
    // When the job will write a PDF file that exists already, asks whether to replace it:
    // false when the user keeps it (nothing may be printed then), true otherwise.
    bool ConfirmOutputFile();

    // The page setup dialog: B_OK when confirmed, B_CANCELED otherwise.
    status_t ConfigPage();
    // The print dialog (printer, copies): B_OK when confirmed.
    status_t ConfigJob();
    // A copy of the current settings, owned by the caller.
    Message* Settings() const;
    // Takes ownership.
    void SetSettings(Message* settings);

    // The paper and the printable part of it, in points, from the paper's top left corner.
    Rect PaperRect() const;
    Rect PrintableRect() const;
    int32 FirstPage() const;
    int32 LastPage() const;

    void BeginJob();
    bool CanContinue() const;
    // Draws rect of view (view coordinates) with its top left corner at where on the page.
    void DrawView(View* view, Rect rect, Point where);
    void SpoolPage();
    void CommitJob();
    void CancelJob();
    // The PDF file the job writes when the page setup chose one (or no printer exists and
    // the job has begun); "" for a printer.
    std::string OutputFile() const;
    // Pages spooled so far.
    int32 CountSpooledPages() const;

private:
    std::unique_ptr<detail::PrintJobImpl> impl_;
};

} // namespace kw
