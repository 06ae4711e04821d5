/*
 * Shows a row of tabs with one tab's view visible at a time. A QTabBar on top carries the labels,
 * and a container view below holds the tabs' views as children, hidden except for the selected
 * one. Selection goes through TabView::Select(), whether it starts from a click, from a Tab or
 * from adding and removing; these methods block the bar's signals while they change it, so their
 * own changes do not come back as clicks. The tab list, the bar and selection_ must agree on
 * indices, so they are changed together.
 */
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>

#include "platform/src/private.h"

namespace kw {

namespace detail {

namespace {

// The frame around the selected tab's view.
class TabContainerWidget : public ViewWidget {
protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter lives in its own block, because ViewWidget::paintEvent() opens another
            // one on the same widget and Qt allows one active painter per paint device.
            QPainter p(this);
            QStyleOptionTabWidgetFrame opt;
            opt.initFrom(this);
            opt.rect = rect();
            style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
        }
        ViewWidget::paintEvent(event);
    }
};

class TabContainer : public View {
public:
    TabContainer(Rect frame)
        : View(std::make_unique<ViewImpl>(new TabContainerWidget), frame, "_tabcontainer",
               B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
};

} // namespace

struct TabViewImpl : ViewImpl {
    TabViewImpl() : ViewImpl(new ViewWidget) {
        bar = new QTabBar(widget);
        bar->setDrawBase(false);
        bar->setExpanding(false);
        bar->setUsesScrollButtons(true);
        QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int index) {
            // Qt reports index -1 when the bar has no current tab. view is null once the View
            // destructor has begun, and the cast then gives null, so a late signal does nothing.
            if (auto* tv = dynamic_cast<TabView*>(view); tv != nullptr && index >= 0) {
                tv->Select(index);
            }
        });
    }
    QTabBar* bar;
    // The height of the row with one tab, so that the container does not move when tabs come.
    float tabHeight() const {
        // Measured once per run on a throwaway bar, so it needs an existing QApplication and does
        // not follow later font changes.
        static const int height = [] {
            QTabBar probe;
            probe.addTab(QStringLiteral("Xg"));
            return probe.sizeHint().height();
        }();
        return static_cast<float>(height);
    }
    void layout() override {
        bar->setGeometry(0, 0, widget->width(), static_cast<int>(tabHeight()));
    }
};

} // namespace detail

namespace {
detail::TabViewImpl* tvimpl(const TabView* t) {
    return static_cast<detail::TabViewImpl*>(t->Impl());
}
} // namespace

// ---- Tab ----

Tab::Tab(kw::View* target) : view_(target) {}

Tab::~Tab() = default;

void Tab::SetLabel(const char* label) {
    label_ = detail::str(label);
    if (owner_ != nullptr) {
        const int32 i = owner_->IndexOf(this);
        if (i >= 0) {
            tvimpl(owner_)->bar->setTabText(i, detail::qs(label_));
        }
    }
}

const char* Tab::Label() const {
    return label_.c_str();
}

kw::View* Tab::View() const {
    return view_;
}

// A tab without an owner just stores the pointer. In a TabView the old view is removed and deleted
// first, and the new one is hidden unless its tab is selected, because AddChild() shows a new
// view.
void Tab::SetView(kw::View* view) {
    if (owner_ == nullptr) {
        view_ = view;
        return;
    }
    kw::View* container = owner_->ContainerView();
    if (view_ != nullptr) {
        container->RemoveChild(view_);
        delete view_;
    }
    view_ = view;
    if (view_ != nullptr) {
        container->AddChild(view_);
        if (!IsSelected()) {
            view_->Hide();
        }
    }
}

void Tab::Select() {
    if (owner_ != nullptr) {
        owner_->Select(owner_->IndexOf(this));
    }
}

bool Tab::IsSelected() const {
    return owner_ != nullptr && owner_->Selection() == owner_->IndexOf(this);
}

void Tab::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (owner_ != nullptr) {
        tvimpl(owner_)->bar->setTabEnabled(owner_->IndexOf(this), enabled);
    }
}

bool Tab::IsEnabled() const {
    return enabled_;
}

// The button is kept as a token and looked up again on each DefaultButton() call; 0 stands for
// none. If the tab is selected and the button is in a window, the window's default changes at
// once, otherwise Select() applies it later.
void Tab::SetDefaultButton(Button* button) {
    defaultButtonToken_ = button != nullptr ? button->Token() : 0;
    if (button != nullptr && IsSelected() && button->Window() != nullptr) {
        button->Window()->Impl()->setEffectiveDefault(button);
    }
}

Button* Tab::DefaultButton() const {
    return dynamic_cast<Button*>(handler_for_token(defaultButtonToken_));
}

// ---- TabView ----

TabView::TabView(Rect frame, const char* name, button_width, uint32 resizingMode, uint32 flags)
    : View(std::make_unique<detail::TabViewImpl>(), frame, name, resizingMode, flags) {
    const Rect b = Bounds();
    const float th = TabHeight();
    container_ = new detail::TabContainer(Rect(0, th, b.right, std::max(th, b.bottom)));
    View::AddChild(container_);
    Impl()->layout();
}

TabView::~TabView() {
    // The views go with the container; the tabs only point at them.
    for (auto& t : tabs_) {
        t->owner_ = nullptr;
    }
}

void TabView::AddTab(kw::View* target, Tab* tab) {
    if (tab == nullptr) {
        tab = new Tab(target);
    }
    if (tab->view_ == nullptr) {
        tab->view_ = target;
    }
    tab->owner_ = this;
    tabs_.emplace_back(tab);
    {
        // The first tab added becomes current in the bar and would signal at once, before its view
        // is in the container.
        const QSignalBlocker block(tvimpl(this)->bar);
        tvimpl(this)->bar->addTab(detail::qs(tab->label_));
    }
    if (tab->view_ != nullptr) {
        container_->AddChild(tab->view_);
        // A view that reaches past the container is cut to fit it, keeping as much room on
        // the right and at the bottom as it has on the left and at the top.
        const Rect c = container_->Bounds();
        const Rect f = tab->view_->Frame();
        // With a container 300 wide, a view from 10 to 400 gets right = min(400, 300 - 10) = 290
        // and so a width of 280. A negative left counts as 0 for the margin.
        const float right = std::min(f.right, c.right - std::max(0.0f, f.left));
        const float bottom = std::min(f.bottom, c.bottom - std::max(0.0f, f.top));
        if (right < f.right || bottom < f.bottom) {
            tab->view_->ResizeTo(std::max(0.0f, right - f.left), std::max(0.0f, bottom - f.top));
        }
        tab->view_->Hide();
    }
    if (selection_ < 0) {
        Select(0);
    }
}

// Gives the tab back to the caller together with its view, which is taken out of the container but
// not deleted.
Tab* TabView::RemoveTab(int32 index) {
    if (index < 0 || index >= CountTabs()) {
        return nullptr;
    }
    Tab* tab = tabs_[static_cast<size_t>(index)].release();
    tabs_.erase(tabs_.begin() + index);
    {
        const QSignalBlocker block(tvimpl(this)->bar);
        tvimpl(this)->bar->removeTab(index);
    }
    if (tab->view_ != nullptr) {
        container_->RemoveChild(tab->view_);
    }
    tab->owner_ = nullptr;
    // With three tabs and the last one selected, removing index 2 selects min(2, 1) = 1. Removing
    // index 0 instead leaves the same tab selected and moves selection_ from 2 to 1.
    if (selection_ == index) {
        selection_ = -1;
        if (CountTabs() > 0) {
            Select(std::min(index, CountTabs() - 1));
        }
    } else if (selection_ > index) {
        --selection_;
    }
    return tab;
}

Tab* TabView::TabAt(int32 index) const {
    if (index < 0 || index >= CountTabs()) {
        return nullptr;
    }
    return tabs_[static_cast<size_t>(index)].get();
}

int32 TabView::CountTabs() const {
    return static_cast<int32>(tabs_.size());
}

int32 TabView::IndexOf(const Tab* tab) const {
    for (size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == tab) {
            return static_cast<int32>(i);
        }
    }
    return -1;
}

// selecting_ stops a nested call made while views are being shown or hidden. Choosing the selected
// tab again skips the hiding but still shows its view and sets the bar and the default button.
void TabView::Select(int32 index) {
    if (index < 0 || index >= CountTabs() || selecting_) {
        return;
    }
    selecting_ = true;
    if (selection_ != index) {
        if (Tab* old = TabAt(selection_); old != nullptr && old->view_ != nullptr) {
            old->view_->Hide();
        }
        selection_ = index;
    }
    Tab* tab = TabAt(index);
    if (tab->view_ != nullptr) {
        tab->view_->Show();
    }
    {
        const QSignalBlocker block(tvimpl(this)->bar);
        tvimpl(this)->bar->setCurrentIndex(index);
    }
    if (kw::Window* w = Window(); w != nullptr) {
        // A tab without a default button leaves none: Enter must not press a hidden tab's.
        Button* current = w->DefaultButton();
        bool currentInTab = false;
        for (const auto& t : tabs_) {
            currentInTab = currentInTab || (current != nullptr && t->DefaultButton() == current);
        }
        // The window's default is left alone when the new tab has none and the present one belongs
        // to no tab, for example an OK button beside the tab view.
        if (tab->DefaultButton() != nullptr || currentInTab) {
            w->Impl()->setEffectiveDefault(tab->DefaultButton());
        }
    }
    selecting_ = false;
}

int32 TabView::Selection() const {
    return selection_;
}

kw::View* TabView::ViewForTab(int32 index) const {
    Tab* t = TabAt(index);
    return t != nullptr ? t->View() : nullptr;
}

kw::View* TabView::ContainerView() const {
    return container_;
}

float TabView::TabHeight() const {
    return tvimpl(this)->tabHeight();
}

Button* TabView::SelectedDefaultButton() const {
    Tab* t = TabAt(selection_);
    return t != nullptr ? t->DefaultButton() : nullptr;
}

void TabView::Relayout() {
    Impl()->layout();
}

} // namespace kw
