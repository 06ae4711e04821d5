#pragma once

// The about window: the program's icon on a grey strip, its name and version, a copyright line
// and a short contact text.

#include <memory>

#include "platform/kit.h"

// The background: paints the strip and the icon.
class AboutView : public kw::View {
public:
    explicit AboutView(kw::Rect frame);
    ~AboutView() override;

    void Draw(kw::Rect updateRect) override;
    // Copies the pixels of a 32 × 32 picture.
    void SetIcon(const kw::Bitmap* icon);
    const kw::Bitmap& Icon() const { return *icon_; }

private:
    std::unique_ptr<kw::Bitmap> icon_;
};

class dialAbout : public kw::Window {
public:
    // Not shown yet; the caller fills it and shows it.
    explicit dialAbout(const char* title);
    ~dialAbout() override;

    void SetApplicationName(const char* name);
    void SetVersionNumber(const char* version);
    void SetCopyrightString(const char* copyright);
    void SetText(const char* text);
    void SetIcon(const kw::Bitmap* icon);
    bool QuitRequested() override;

private:
    AboutView* view_;
    kw::StringView* name_;
    kw::StringView* version_;
    kw::StringView* copyright_;
    kw::TextView* text_;
};

// The program's own 32 × 32 icon, the one the desktop shows.
std::unique_ptr<kw::Bitmap> kwitomatIcon();
