#pragma once

// The test seam of the kit: scripted answers for the modal parts (alerts, file panels, page
// setup), and a record of what was shown. The program never calls these; tests do.
//
// Without a scripted answer, an alert or a file panel on the offscreen platform (no one to
// answer it) does not wait: it reports a failure through the failure handler and answers as
// Escape would (an alert its last button, a panel cancel). The test helpers library
// (kwito_platform_testing) turns that into a GoogleTest failure and clears the seam before
// every test.

#include <functional>
#include <string>
#include <vector>

#include "platform/support.h"

namespace kw {
class MenuField;
} // namespace kw

namespace kw::seam {

struct AlertRecord {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    int32 type = 0;        // alert_type
    int32 answer = -1;     // index returned by Go
    bool scripted = false; // false: nobody had scripted an answer
};

// The next alert answers with the button of that index / that label. Answers are used in the
// order they were scripted.
void answer_alert(int32 index);
void answer_alert(const std::string& buttonLabel);
// The next alert is answered with Escape or its close box: the answer Escape gives there.
void answer_alert_escape();
// Alerts shown since the last reset, oldest first.
const std::vector<AlertRecord>& alerts();
// Scripted alert answers not used yet.
int32 pending_alert_answers();

struct PanelRecord {
    int32 mode = 0; // file_panel_mode
    std::string title;
    std::string directory; // the folder the panel opened in
    std::string name;      // the proposed name (save panel)
    bool scripted = false;
    std::string answer; // "" when cancelled
};

// The next file panel (or blocking file dialog) chooses path, or is cancelled.
void answer_file_panel(const std::string& path);
void cancel_file_panel();
const std::vector<PanelRecord>& file_panels();
int32 pending_file_panel_answers();

// The next page setup (PrintJob::ConfigPage) is confirmed or cancelled.
void answer_page_setup(bool confirm);
// Printed pages go to this PDF file (default: a file in the temporary folder).
void set_print_output(const std::string& pdfPath);
std::string print_output();
int32 page_setups_shown();

// The recorder of printed pages. While it is on, every page a print job spools keeps what the
// views drew on it through the kit's drawing calls; the page still goes to the print system
// (the PDF file above). Positions are points on the paper, from its top left corner (as
// PrintJob::PrintableRect gives them); a text's position is the start of its baseline.
struct PrintedText {
    std::string text;
    float x = 0;
    float y = 0;
    std::string family;
    float size = 0; // points
    bool bold = false;
};
struct PrintedShape {
    enum Kind { Line, Rectangle, FilledRectangle };
    Kind kind = Line;
    // A line from (left, top) to (right, bottom); a rectangle by its edges.
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};
struct PrintedPage {
    std::string job; // the print job's name
    std::vector<PrintedText> texts;
    std::vector<PrintedShape> shapes;
};
// Turns the recorder on (pages recorded from now on) or off; reset turns it off.
void record_printed_pages(bool on = true);
// Pages spooled while recording, oldest first. Drawing not followed by SpoolPage is no page.
const std::vector<PrintedPage>& printed_pages();

// When set, the next alert is drawn and saved as a PNG file at that path before it answers.
void grab_next_alert(const std::string& pngPath);

// The chooser of a long menu field (more than MenuField::kMenuFieldItems items) driven as a
// person would, for tests and the benchmark: a click on the field's button opens it (false
// when the field opens a plain menu or takes no click), a key's text is typed into its search
// line (false when no chooser is open). Each returns once every event it caused has been
// handled, the chooser laid out and drawn.
bool click_menu_field(MenuField* field);
bool type_in_chooser(const std::string& keyText);
// The rows the open chooser shows, -1 when none is open; closing it as Escape does.
int32 chooser_rows_shown();
bool close_chooser();

// Called for every modal part that nobody scripted and for other misuse of the seam.
void set_failure_handler(std::function<void(const std::string&)> handler);
// Forgets scripted answers and records.
void reset();

// Whether modal parts must not wait for a person (scripted, or the offscreen platform).
bool is_unattended();

} // namespace kw::seam

namespace kw {
// The seam's first name; code that says kw::testing:: keeps working. Prefer kw::seam, which
// does not clash with GoogleTest's ::testing under "using namespace kw".
namespace testing = seam;
} // namespace kw
