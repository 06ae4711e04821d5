#pragma once

// The Qt side of the kit, shared by its sources and the test helpers. Nothing outside
// platform/ includes this.

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "platform/testing.h"

class QAction;
class QMenu;
class QPainter;

namespace kw::detail {

inline QString qs(const char* s) {
    return QString::fromUtf8(s != nullptr ? s : "");
}
inline QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
inline std::string ss(const QString& s) {
    return s.toUtf8().toStdString();
}
inline std::string str(const char* s) {
    return s != nullptr ? s : "";
}

QRect to_qrect(const Rect& r);
QColor to_qcolor(rgb_color c);
QFont to_qfont(const Font& f);
Font from_qfont(const QFont& f);

// The widget of plain views (and of containers): paints the view colour, then Draw.
class ViewWidget : public QWidget {
public:
    explicit ViewWidget(QWidget* parent = nullptr);
    View* view = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// While a print job draws a view, what the view draws is noted here for the seam's recorder.
struct PageRecorder {
    seam::PrintedPage* page = nullptr;
    QPointF origin;   // the painter's origin on the paper, in points
    double scale = 1; // device pixels per point
    // A point of the painter's coordinates on the paper, in points.
    QPointF onPaper(const QPainter* painter, QPointF p) const;
    void text(const QPainter* painter, QPointF where, const std::string& text, const Font& font);
    void shape(const QPainter* painter, seam::PrintedShape::Kind kind, QPointF a, QPointF b);
};

// One view's toolkit side: its widget and drawing state. Controls derive from it.
struct ViewImpl {
    explicit ViewImpl(QWidget* widget);
    virtual ~ViewImpl();
    ViewImpl(const ViewImpl&) = delete;
    ViewImpl& operator=(const ViewImpl&) = delete;

    View* view = nullptr;
    QWidget* widget = nullptr;
    Rect frame;

    // Where the widgets of child views go.
    virtual QWidget* childParent() { return widget; }
    // The widget that takes the keyboard focus for MakeFocus.
    virtual QWidget* focusTarget() { return widget; }
    // The least height the view needs for its font (0: none); a shorter frame grows to it.
    virtual float minHeight() const { return 0; }
    // Lays out inner widgets after the size changed.
    virtual void layout() {}
    virtual void preferredSize(float* width, float* height);
    virtual void applyViewColor();
    virtual void applyFont();
    // The view (and its parents) now belong to a window.
    virtual void attached() {}

    // False for a window's root view, whose widget is the window itself.
    bool placesWidget = true;

    void applyGeometry();

    // Drawing state.
    rgb_color viewColor = B_TRANSPARENT_COLOR;
    rgb_color highColor = {0, 0, 0, 255};
    rgb_color lowColor = {255, 255, 255, 255};
    std::optional<Font> font;
    QPainter* painter = nullptr;
    PageRecorder* recorder = nullptr; // set while a recorded page is drawn
    Point pen;
    float penSize = 1;
    float scale = 1; // on-screen drawing is scaled by this (View::SetScale)

    // Draws the view with a painter (screen or page) for updateRect.
    void paintWith(QPainter* p, Rect updateRect);
    Font currentFont() const;
};

class WindowWidget;

struct WindowImpl {
    kw::Window* window = nullptr;
    View* root = nullptr; // owns the top-level widget
    WindowWidget* top = nullptr;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    std::string title;
    uint64 defaultButton = 0; // token of the effective default button
    int updatesDisabled = 0;
    bool allowClose = false;
    // A floating or modal window shown while no normal window was (the first-run dialog): the
    // normal window shown after it leaves it the keyboard.
    bool shownAlone = false;
    Rect bounds; // the content size the views were laid out for
    // SetSizeLimits, kept so that re-creating the native window keeps them.
    QSize minSize{0, 0};
    QSize maxSize{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};

    void setEffectiveDefault(Button* button);
    void applyFlags();
    void contentResized(int width, int height);
};

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(WindowImpl* impl);
    WindowImpl* impl;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The accessible name a control's label gives its field: the label as shown, without the
// trailing ':' and blanks. Our labels are plain text, so a '&' in one is kept.
QString accessible_label(const std::string& label);

// Names each menu field without a label (a picker beside a field, such as the unit beside
// "j.m.") after the labelled text control at its left on the same row, in the views below root.
void name_pickers(View* root);

// Commits the text control that has the focus in the window of top, if its text was changed,
// as the focus leaving it would: a function key, a menu command or the close box acts on what
// the user typed, not on the text before it.
void commit_focused_text(QWidget* top);

// The window a top-level widget belongs to, or null.
kw::Window* window_for_widget(const QWidget* widget);
// The view a widget (or one of its parents) belongs to, or null.
View* view_for_widget(const QWidget* widget);

struct MenuItemImpl {
    MenuItem* item = nullptr;
    QAction* action = nullptr; // owned unless it is a submenu's own action
    bool ownsAction = true;
    std::string label;
    std::string detail; // shown and searched in a menu field's chooser
    bool marked = false;
    bool enabled = true;
    bool separator = false;
    char shortcut = 0;
    uint32 modifiers = 0;
    std::unique_ptr<kw::Message> message;
    uint64 targetToken = 0;
    bool hasTarget = false;
    std::unique_ptr<kw::Menu> submenu;
    kw::Menu* menu = nullptr;    // the menu holding the item
    MenuField* field = nullptr;  // set when the item is a menu field's title
    kw::Menu* superOf = nullptr; // the menu this item is the superitem of
    MenuBar* bar = nullptr;      // set when the item stands in a menu bar itself
    int mnemonic = -1;           // index of the title's underlined character, -1: none

    void applyToAction();
    void chosen();
};

struct MenuImpl {
    kw::Menu* menu = nullptr;
    std::unique_ptr<QMenu> qmenu;
    std::vector<MenuItem*> items; // owned
    std::string name;
    bool radio = false;
    bool labelFromMarked = false;
    bool enabled = true;
    MenuItem* superitem = nullptr;          // not owned
    std::unique_ptr<MenuItem> ownSuperitem; // the title item of a menu field
    kw::Menu* supermenu = nullptr;
    MenuBar* bar = nullptr;
    MenuField* field = nullptr;
    int mnemonic = -1; // in a menu bar: index of the title's underlined character

    kw::Window* window() const;
    void markedChanged(MenuItem* item);
};

// Screen readers see a menu field's pop-up menu as the child of its button.
void install_accessibility();

// Looper bookkeeping for the test helpers: whether any looper has a message it could
// dispatch now.
bool has_dispatchable_messages();
// Every window that is alive, in creation order.
std::vector<kw::Window*>& window_list();

// The seam, for alerts, panels and print jobs.
namespace hooks {
struct AlertAnswer {
    int32 index = -1;
    std::string label;
    bool escape = false; // Escape pressed (or the close box), not a button
};
std::optional<AlertAnswer> take_alert_answer();
void record_alert(const seam::AlertRecord& record);
std::string take_alert_grab();
// nullopt: nothing scripted; "" : cancel; otherwise the path.
std::optional<std::string> take_panel_answer();
void record_panel(const seam::PanelRecord& record);
std::optional<bool> take_page_setup_answer();
void count_page_setup();
bool recording_pages();
void record_page(const seam::PrintedPage& page);
void fail(const std::string& message);
} // namespace hooks

} // namespace kw::detail
