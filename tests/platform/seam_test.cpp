/*
 * Scripts the user's side of blocking dialogs and printing, and checks what the toolkit makes of
 * it. A test queues answers first, then opens an alert, a file panel or a page setup, which takes
 * the next answer and leaves a record of what was shown. With no answer queued, the call reports a
 * nonfatal test failure and returns as Escape or a cancel would, so a test never hangs on a
 * dialog. The print tests send a view through a job into a PDF and compare the recorded pages.
 * Records are read by position, so a test counts on none being left from an earlier one.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/gui.h"
#include "recorder.h"
#include "temp_env.h"

using namespace kw;

namespace {

// Shows the three-button question most alert tests share and returns the index of the pressed
// button, counted from 0. A null label means that button is absent. Nothing here deletes the
// alert, and it is not touched again after Go().
int32 ask(const char* b0, const char* b1, const char* b2, alert_type type = B_IDEA_ALERT) {
    return (new Alert("Kwitomat", "Zapisać zmiany w aktualnej karcie?", b0, b1, b2,
                      B_WIDTH_AS_USUAL, type))
        ->Go();
}

} // namespace

TEST(AlertSeam, ScriptedAnswersAreUsedInOrderAndTheAlertIsRecorded) {
    // An answer can be given by position or by label; "Anuluj" is the third label, so it comes
    // back as 2. The queue is first in, first out, and the two calls below must get 1 and then 2.
    seam::answer_alert(1);
    seam::answer_alert("Anuluj");
    EXPECT_EQ(ask("Tak", "Nie", "Anuluj"), 1);
    EXPECT_EQ(ask("Tak", "Nie", "Anuluj", B_WARNING_ALERT), 2);
    ASSERT_EQ(seam::alerts().size(), 2u);
    const seam::AlertRecord& first = seam::alerts()[0];
    EXPECT_EQ(first.title, "Kwitomat");
    EXPECT_EQ(first.text, "Zapisać zmiany w aktualnej karcie?");
    EXPECT_EQ(first.buttons, (std::vector<std::string>{"Tak", "Nie", "Anuluj"}));
    EXPECT_EQ(first.type, B_IDEA_ALERT);
    EXPECT_TRUE(first.scripted);
    EXPECT_EQ(seam::alerts()[1].type, B_WARNING_ALERT);
    // Both scripted answers have been used up; one left over would be taken by the next alert and
    // shift its result.
    EXPECT_EQ(seam::pending_alert_answers(), 0);
}

TEST(AlertSeam, TwoButtonsOnlyWhenTwoAreGiven) {
    seam::answer_alert("Nie");
    EXPECT_EQ(ask("Tak", "Nie", nullptr), 1);
    EXPECT_EQ(seam::alerts().back().buttons.size(), 2u);
}

TEST(AlertSeam, AnAlertNobodyAnsweredFailsTheTestInsteadOfWaiting) {
    // No button has index -1, so the 2 checked below can only come from Go(). The nonfatal form of
    // the macro lets its statement assign a local variable, which the fatal form would not.
    int32 answer = -1;
    EXPECT_NONFATAL_FAILURE(answer = ask("Tak", "Nie", "Anuluj"), "alert nobody answered");
    EXPECT_EQ(answer, 2) << "answers as Escape would: the last button";
    EXPECT_FALSE(seam::alerts().back().scripted);
}

TEST(AlertSeam, EscapeGivesTheLastButtonTheShortcutsButtonOrNothingWhereItAnswersNothing) {
    // Unlike ask(), this leaves a gap between building the alert and Go(), where setUp can change
    // how Escape behaves. The lambdas passed in capture nothing, so they convert to plain function
    // pointers.
    auto escapeOn = [](const char* b0, const char* b1, const char* b2, void (*setUp)(Alert*)) {
        auto* alert = new Alert("Kwitomat", "Zapisać zmiany w aktualnej karcie?", b0, b1, b2);
        if (setUp != nullptr) {
            setUp(alert);
        }
        seam::answer_alert_escape();
        return alert->Go();
    };
    // The same key press has three results: with no set-up it is the last of three buttons (2),
    // with the shortcut on the first button it is 0, and with SetEscapeAnswersNothing it is
    // B_ALERT_ESCAPED, which stands for no button.
    EXPECT_EQ(escapeOn("Tak", "Nie", "Anuluj", nullptr), 2);
    EXPECT_EQ(escapeOn("Tak", "Nie", nullptr, [](Alert* a) { a->SetShortcut(0, B_ESCAPE); }), 0);
    EXPECT_EQ(escapeOn("Tak", "Nie", nullptr, [](Alert* a) { a->SetEscapeAnswersNothing(); }),
              B_ALERT_ESCAPED);
    const seam::AlertRecord& last = seam::alerts().back();
    EXPECT_EQ(last.buttons, (std::vector<std::string>{"Tak", "Nie"})) << "no button is added";
    EXPECT_EQ(last.answer, B_ALERT_ESCAPED);
    EXPECT_TRUE(last.scripted);

    // Unscripted, it answers as Escape would: nothing.
    auto* unanswered = new Alert("Kwitomat", "Zapisać zmiany w aktualnej karcie?", "Tak", "Nie");
    unanswered->SetEscapeAnswersNothing();
    // Starts at 0, the index of "Tak", so that a call which left the variable alone would fail the
    // check below.
    int32 answer = 0;
    EXPECT_NONFATAL_FAILURE(answer = unanswered->Go(), "alert nobody answered");
    EXPECT_EQ(answer, B_ALERT_ESCAPED);
}

TEST(AlertSeam, AnAnswerTheAlertDoesNotHaveFails) {
    int32 answer = -1;
    // The only button is "OK", so the label matches nothing. The call reports that and falls back
    // to the last button, here 0; with two buttons and the answer 5 it falls back to 1. The second
    // message names button 5, which shows that the unusable "Anuluj" was taken off the queue and
    // not tried again.
    seam::answer_alert("Anuluj");
    EXPECT_NONFATAL_FAILURE(answer = ask("OK", nullptr, nullptr), "has no button");
    EXPECT_EQ(answer, 0);
    seam::answer_alert(5);
    EXPECT_NONFATAL_FAILURE(answer = ask("Tak", "Nie", nullptr), "has no button 5");
    EXPECT_EQ(answer, 1);
}

TEST(AlertSeam, AnAlertFromAHandlerKeepsThatWindowsQueueWaiting) {
    auto* w = new RecordingWindow;
    int32 answer = -1;
    // The handler captures locals by reference, so both messages have to be handled before the
    // test returns; ProcessMessages() below sees to that.
    w->onMessage = [&](Message* m) {
        if (m->what == code("ASK?")) {
            // LATE is posted before the alert opens, so it is already queued while Go() runs. If
            // the alert let this window's messages through, LATE would be the last recorded code
            // when Go() returns. ASK? is still last, and LATE is recorded after it once the
            // handler has finished.
            w->PostMessage(code("LATE"));
            seam::answer_alert(0);
            answer = ask("Tak", "Nie", nullptr);
            EXPECT_EQ(w->codes.back(), code("ASK?"));
        }
    };
    w->PostMessage(code("ASK?"));
    kwt::ProcessMessages();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(w->codes, (std::vector<uint32>{code("ASK?"), code("LATE")}));
}

namespace {

// The blocking file selection as the program builds it: a private looper records the choice,
// the panel's closing releases a semaphore, the caller waits on it.
class DialogLooper : public Looper {
public:
    // The looper keeps only the semaphore's id. choose() creates the semaphore and deletes it once
    // the looper has quit.
    DialogLooper(sem_id s) : Looper("DialogLooper", 5, 100), sem(s) {}
    void MessageReceived(Message* m) override {
        entry_ref ref;
        std::string name;
        switch (m->what) {
        case B_REFS_RECEIVED:
            entry = m->FindRef("refs", &ref) == B_OK ? ref.path : "";
            break;
        case B_SAVE_REQUESTED:
            // Both fields are needed, otherwise entry keeps its old value. Folder "/tmp" and name
            // "a.txt" give "/tmp/a.txt".
            if (m->FindRef("directory", &ref) == B_OK && m->FindString("name", &name) == B_OK) {
                entry = ref.path + "/" + name;
            }
            break;
        case B_CANCEL:
            // The panel sends B_CANCEL after a choice as well as on a real cancel, so this one
            // case ends the wait for both. After a choice, entry has been filled by the earlier
            // message; after a cancel it is still empty.
            release_sem(sem);
            break;
        default:
            break;
        }
        codes.push_back(m->what);
    }
    sem_id sem;
    std::string entry;
    std::vector<uint32> codes;
};

// Opens a panel, waits until it has closed and returns the chosen path, or an empty string after a
// cancel. A null start gives the panel no folder and a null name leaves its name field alone. If
// codes is given, it is overwritten with the messages the looper received, in order.
std::string choose(file_panel_mode mode, const char* start, const char* name,
                   std::vector<uint32>* codes = nullptr) {
    // The count starts at 0, so the wait below cannot succeed before the looper has handled
    // B_CANCEL.
    sem_id sem = create_sem(0, "dialog_sem");
    auto* looper = new DialogLooper(sem);
    looper->Run();
    Messenger target(looper);
    entry_ref dir(start != nullptr ? start : "");
    FilePanel panel(mode, &target, start != nullptr ? &dir : nullptr, 0, false, nullptr, nullptr,
                    true, true);
    panel.SetTitle("Zapisz wydruk do pliku");
    if (name != nullptr) {
        panel.SetSaveText(name);
    }
    panel.Show();
    // Waits in slices of 10000 microseconds and repeats only on a timeout. Success ends the loop,
    // and so would an error such as a bad id, which would otherwise keep it turning for good.
    while (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 10000) == B_TIMED_OUT) {
    }
    // The results are copied out while the looper still exists; the pointer must not be used after
    // Quit(). The semaphore goes last because the looper holds its id.
    std::string entry = looper->entry;
    if (codes != nullptr) {
        *codes = looper->codes;
    }
    looper->Lock();
    looper->Quit();
    delete_sem(sem);
    return entry;
}

} // namespace

TEST(FilePanelSeam, ASaveChoiceReportsFolderAndNameThenCloses) {
    kwitotest::TempDir dir;
    // The answer is one full path. The panel reports it as a folder and a name, and the looper
    // joins them again, so getting the same path back checks both halves.
    seam::answer_file_panel(dir.file("faktura-1-03-2006.txt"));
    std::vector<uint32> codes;
    EXPECT_EQ(choose(B_SAVE_PANEL, dir.path().c_str(), "faktura-1-03-2006.txt", &codes),
              dir.file("faktura-1-03-2006.txt"));
    EXPECT_EQ(codes, (std::vector<uint32>{B_SAVE_REQUESTED, B_CANCEL}));
    ASSERT_EQ(seam::file_panels().size(), 1u);
    const seam::PanelRecord& r = seam::file_panels()[0];
    EXPECT_EQ(r.mode, B_SAVE_PANEL);
    EXPECT_EQ(r.title, "Zapisz wydruk do pliku");
    EXPECT_EQ(r.directory, dir.path());
    EXPECT_EQ(r.name, "faktura-1-03-2006.txt");
}

TEST(FilePanelSeam, AnOpenChoiceReportsRefsAndACancelOnlyCloses) {
    kwitotest::TempDir dir;
    // Choices and cancels share one queue: the first choose() takes the path, the second the
    // cancel. The second call replaces the contents of codes, so no message of the first is left
    // in it.
    seam::answer_file_panel(dir.file("vatszablon.html"));
    seam::cancel_file_panel();
    std::vector<uint32> codes;
    EXPECT_EQ(choose(B_OPEN_PANEL, nullptr, nullptr, &codes), dir.file("vatszablon.html"));
    EXPECT_EQ(codes, (std::vector<uint32>{B_REFS_RECEIVED, B_CANCEL}));
    EXPECT_EQ(choose(B_OPEN_PANEL, nullptr, nullptr, &codes), "");
    EXPECT_EQ(codes, (std::vector<uint32>{B_CANCEL}));
}

TEST(FilePanelSeam, AMissingStartFolderOpensTheHomeFolder) {
    const std::string home = home_directory();
    // Pairs a requested start folder with the one the panel should open. A missing folder and an
    // empty string both fall back to home, while /tmp exists and is kept as given.
    struct Case {
        std::string start;
        std::string opened;
    } cases[] = {
        {"/no/such/folder/", home},
        {"/boot/home/", home},
        {"", home},
        {"/tmp", "/tmp"},
    };
    for (const Case& c : cases) {
        // Each panel uses up one answer, so a cancel is queued on every pass. The cancel gives an
        // empty result, and the folder is read from the newest record.
        seam::cancel_file_panel();
        EXPECT_EQ(run_file_panel(B_SAVE_PANEL, "t", c.start.c_str(), "x.txt"), "");
        EXPECT_EQ(seam::file_panels().back().directory, c.opened) << c.start;
    }
}

TEST(FilePanelSeam, APanelNobodyAnsweredFailsAndCancels) {
    // Starts non-empty, so the empty string below has to come from the call itself. The second
    // half sends the same unanswered case through choose(), where the wait ends only because the
    // panel still sends B_CANCEL.
    std::string chosen = "x";
    EXPECT_NONFATAL_FAILURE(chosen = run_file_panel(B_OPEN_PANEL, "t", nullptr), "nobody answered");
    EXPECT_EQ(chosen, "");
    std::vector<uint32> codes;
    EXPECT_NONFATAL_FAILURE(chosen = choose(B_OPEN_PANEL, nullptr, nullptr, &codes),
                            "nobody answered");
    EXPECT_EQ(codes, (std::vector<uint32>{B_CANCEL}));
}

TEST(Semaphores, TimeoutsCountsAndBadIds) {
    sem_id s = create_sem(2, "s");
    ASSERT_GT(s, 0);
    // Takes both units in one call, which brings the count from 2 to 0, so the next acquire has to
    // wait. Timeouts are in microseconds: 20000 is 20 ms.
    EXPECT_EQ(acquire_sem_etc(s, 2, B_RELATIVE_TIMEOUT, 1000), B_OK);
    const bigtime_t start = system_time();
    EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
    // Only the lower bound is checked; a busy machine may take longer without failing the test.
    EXPECT_GE(system_time() - start, 20000);
    EXPECT_EQ(release_sem(s), B_OK);
    int32 count = -1;
    EXPECT_EQ(get_sem_count(s, &count), B_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(delete_sem(s), B_OK);
    // A deleted id is reported as an error at once, so a late waiter does not block for ever.
    EXPECT_EQ(acquire_sem(s), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(s), B_BAD_SEM_ID);
    // Valid ids are above 0 and errors below it, so the sign of the result tells them apart.
    EXPECT_LT(create_sem(-1, "bad"), 0);
}

TEST(Semaphores, AWindowCanReleaseWhatTheGuiThreadWaitsFor) {
    sem_id s = create_sem(0, "w");
    auto* w = new RecordingWindow;
    w->onMessage = [s](Message*) { release_sem(s); };
    w->PostMessage(code("RELS"));
    // Nothing here calls ProcessMessages(), so the posted message has to be delivered while this
    // call waits. The limit of two seconds turns a missed delivery into a failure instead of a
    // hang.
    EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 2000000), B_OK);
    delete_sem(s);
}

namespace {

class PageView : public View {
public:
    PageView() : View(Rect(0, 0, 100, 100), "printView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
    // Places everything relative to the rectangle it is given and keeps what the test compares
    // afterwards: that rectangle, the pen position and the text width.
    void Draw(Rect r) override {
        drawn = r;
        Font f = plain_font();
        f.SetSize(10);
        SetFont(f);
        MovePenTo(r.left + 10, r.top + 20);
        DrawString("Faktura VAT nr 1/03/2006");
        // The pen is read straight after the text, before the strokes below can move it. The width
        // is measured while the 10-point font is still set, so both values belong to the same
        // font.
        pen = PenLocation();
        width = StringWidth("Faktura VAT nr 1/03/2006");
        StrokeRect(Rect(r.left + 10, r.top + 30, r.right - 10, r.top + 60));
        StrokeLine(Point(r.left, r.bottom - 70), Point(r.right, r.bottom - 70));
    }
    Rect drawn;
    Point pen;
    float width = 0;
};

} // namespace

TEST(PrintJobSeam, PageSetupIsScriptedAndThePageGoesToAPdf) {
    kwitotest::TempDir dir;
    seam::set_print_output(dir.file("page.pdf"));
    seam::answer_page_setup(false);
    seam::answer_page_setup(true);
    PrintJob job("1/03/2006");
    EXPECT_EQ(job.ConfigPage(), B_CANCELED);
    EXPECT_EQ(job.ConfigPage(), B_OK);
    EXPECT_EQ(seam::page_setups_shown(), 2);
    // The caller owns the message Settings() returns, hence the unique_ptr. The second job is
    // handed a separate copy, which the test does not delete, because this one is still needed for
    // the comparison.
    std::unique_ptr<Message> settings(job.Settings());

    PrintJob second("1/03/2006");
    second.SetSettings(new Message(*settings));
    std::unique_ptr<Message> again(second.Settings());
    EXPECT_TRUE(*again == *settings) << "settings carry over between jobs";

    const Rect p = second.PrintableRect();
    EXPECT_GT(p.Width(), 400);
    EXPECT_GT(p.Height(), 600);
    auto* host = new Window(p.OffsetByCopy(20, 20), "Podgląd wydruku", B_TITLED_WINDOW, 0);
    auto* view = new PageView;
    host->AddChild(view);
    // The view is built small and then given the printable area's position and size, so that its
    // Draw() receives exactly that rectangle.
    view->MoveTo(p.left, p.top);
    view->ResizeTo(p.Width(), p.Height());
    // A job runs in this order: begin, check that it may go on, draw, spool the page, commit.
    // Drawing belongs to the page that the next SpoolPage() closes.
    second.BeginJob();
    ASSERT_TRUE(second.CanContinue());
    second.DrawView(view, p, Point(0, 0));
    second.SpoolPage();
    second.CommitJob();
    EXPECT_EQ(second.CountSpooledPages(), 1);
    EXPECT_EQ(view->drawn, p);
    EXPECT_FLOAT_EQ(view->pen.x, p.left + 10 + view->width) << "the pen ends after the text";
    // The limit only shows that the file has real content. A missing file makes file_size throw,
    // which also fails the test.
    EXPECT_GT(std::filesystem::file_size(dir.file("page.pdf")), 500u);
    host->Lock();
    host->Quit();
}

TEST(PrintJobSeam, APageSetupNobodyAnsweredFailsAndCancels) {
    PrintJob job("x");
    // Starts as B_OK, so B_CANCELED must come from the unanswered page setup.
    status_t s = B_OK;
    EXPECT_NONFATAL_FAILURE(s = job.ConfigPage(), "page setup nobody answered");
    EXPECT_EQ(s, B_CANCELED);
}

namespace {

// Two pages of an invoice-like print: a bold title, a line of text and a frame per page.
class TwoPages : public View {
public:
    TwoPages() : View(Rect(0, 0, 500, 700), "printView") {}
    // Ignores the update rectangle and draws at fixed places, so a page yields three texts and
    // three shapes in a known order. The test finds them by index, so a change of order here has
    // to be made there too.
    void Draw(Rect) override {
        Font title = bold_font();
        title.SetSize(14);
        SetFont(title);
        DrawString(page == 1 ? "Faktura VAT nr 1/03/2006" : "Faktura VAT nr 1/03/2006 (cd.)",
                   Point(20, 30));
        Font body = plain_font();
        body.SetSize(9);
        SetFont(body);
        MovePenTo(20, 60);
        DrawString("Sprzedawca: ");
        // Given no point, this string starts where the pen stopped after "Sprzedawca: ", so its x
        // depends on the width of that text.
        DrawString(page == 1 ? "Łódzka Spółdzielnia" : "Razem do zapłaty: 123,00 zł");
        StrokeLine(Point(20, 70), Point(480, 70));
        StrokeRect(Rect(20, 80, 480, 120));
        FillRect(Rect(20, 130, 40, 140));
    }
    int page = 1;
};

} // namespace

TEST(PrintRecorder, EachSpooledPageKeepsItsTextsFontsAndShapes) {
    kwitotest::TempDir dir;
    seam::set_print_output(dir.file("two.pdf"));
    seam::record_printed_pages();
    auto* host = new Window(Rect(50, 50, 600, 800), "Podgląd", B_TITLED_WINDOW, 0);
    auto* view = new TwoPages;
    host->AddChild(view);
    // The window is shown and grabbed so that Draw() runs on screen with recording already on; the
    // page list must stay empty all the same.
    kwt::ShowAndActivate(host);
    ASSERT_TRUE(kwt::Grab(host, dir.file("screen.png")));
    EXPECT_TRUE(seam::printed_pages().empty()) << "drawing on screen is not printing";

    PrintJob job("1/03/2006");
    const Rect printable = job.PrintableRect();
    job.BeginJob();
    ASSERT_TRUE(job.CanContinue());
    job.DrawView(view, view->Bounds(), Point(0, 0));
    job.SpoolPage();
    // The same view prints both pages; changing this field between the two spools gives the second
    // page its own texts.
    view->page = 2;
    job.DrawView(view, view->Bounds(), Point(0, 100)); // lower on the page
    job.SpoolPage();
    job.CommitJob();

    const auto& pages = seam::printed_pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].job, "1/03/2006");
    ASSERT_EQ(pages[0].texts.size(), 3u);
    const seam::PrintedText& title = pages[0].texts[0];
    EXPECT_EQ(title.text, "Faktura VAT nr 1/03/2006");
    EXPECT_FLOAT_EQ(title.x, printable.left + 20) << "points from the paper's corner";
    EXPECT_FLOAT_EQ(title.y, printable.top + 30);
    EXPECT_FLOAT_EQ(title.size, 14);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.family, bold_font().Family());
    const seam::PrintedText& name = pages[0].texts[2];
    EXPECT_EQ(name.text, "Łódzka Spółdzielnia");
    EXPECT_FALSE(name.bold);
    EXPECT_FLOAT_EQ(name.size, 9);
    EXPECT_GT(name.x, printable.left + 20) << "drawn at the pen, after \"Sprzedawca: \"";
    EXPECT_FLOAT_EQ(name.y, printable.top + 60);

    ASSERT_EQ(pages[0].shapes.size(), 3u);
    EXPECT_EQ(pages[0].shapes[0].kind, seam::PrintedShape::Line);
    EXPECT_FLOAT_EQ(pages[0].shapes[0].right, printable.left + 480);
    EXPECT_EQ(pages[0].shapes[1].kind, seam::PrintedShape::Rectangle);
    EXPECT_FLOAT_EQ(pages[0].shapes[1].bottom, printable.top + 120);
    EXPECT_EQ(pages[0].shapes[2].kind, seam::PrintedShape::FilledRectangle);

    ASSERT_EQ(pages[1].texts.size(), 3u);
    EXPECT_EQ(pages[1].texts[0].text, "Faktura VAT nr 1/03/2006 (cd.)");
    // The view draws the title at y 30 and the second DrawView() moved it down by 100, which makes
    // 130 below the printable top.
    EXPECT_FLOAT_EQ(pages[1].texts[0].y, printable.top + 130);
    EXPECT_EQ(pages[1].texts[2].text, "Razem do zapłaty: 123,00 zł");
    EXPECT_GT(std::filesystem::file_size(dir.file("two.pdf")), 800u) << "still really printed";

    // Off again: later jobs are not recorded; reset forgets the pages.
    seam::record_printed_pages(false);
    PrintJob other("2/03/2006");
    other.BeginJob();
    other.DrawView(view, view->Bounds(), Point(0, 0));
    other.SpoolPage();
    other.CommitJob();
    // Switching recording off keeps the two pages already held and adds none for the third job.
    EXPECT_EQ(seam::printed_pages().size(), 2u);
    // This empties the list that pages, title and name refer to, so none of them may be used after
    // it.
    seam::reset();
    EXPECT_TRUE(seam::printed_pages().empty());
    host->Lock();
    host->Quit();
}
