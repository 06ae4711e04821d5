#pragma once

// Controls and simple views: buttons, text controls, check boxes, string views, text views and
// boxes.
//
// A control holds a message (owned) and a target; Invoke posts a copy of the message to the
// target's looper. Without an explicit target the message goes to the control's window. The
// message is sent as given, without extra fields.

#include <string>

#include "platform/view.h"

namespace kw {

constexpr int32 B_CONTROL_OFF = 0;
constexpr int32 B_CONTROL_ON = 1;

class Control : public View {
public:
    ~Control() override;

    virtual void SetLabel(const char* label);
    const char* Label() const;

    // Takes ownership of the message; null sends nothing.
    void SetMessage(kw::Message* message);
    kw::Message* Message() const;
    uint32 Command() const;

    // The handler that gets the message; null means the window.
    status_t SetTarget(Handler* target);
    Handler* Target() const;

    // Posts a copy of message (or the control's message when null) to the target.
    virtual status_t Invoke(const kw::Message* message = nullptr);

    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    virtual void SetValue(int32 value);
    int32 Value() const;

protected:
    Control(std::unique_ptr<detail::ViewImpl> impl, Rect frame, const char* name, const char* label,
            kw::Message* message, uint32 resizingMode, uint32 flags);

    std::string label_;

private:
    std::unique_ptr<kw::Message> message_;
    uint64 targetToken_ = 0;
    bool hasTarget_ = false;
    int32 value_ = 0;
    friend struct detail::ViewImpl;
};

class Button : public Control {
public:
    Button(Rect frame, const char* name, const char* label, kw::Message* message,
           uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
           uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~Button() override;

    void SetLabel(const char* label) override;
    // Makes this the window's default button (or stops it being one).
    void MakeDefault(bool isDefault);
    bool IsDefault() const;
    void GetPreferredSize(float* width, float* height) override;
    void SetEnabled(bool enabled) override;
    // What a click does: the message goes out (nothing when disabled).
    status_t Invoke(const kw::Message* message = nullptr) override;
};

// A one-line text field with a label to its left. The divider is the x (in the control) where
// the field starts. Its message goes out when an edited text is committed: Enter, or the focus
// leaving a field whose text the user changed. Enter then also presses the window's default
// button. SetText never sends the message.
class TextControl : public Control {
public:
    TextControl(Rect frame, const char* name, const char* label, const char* text,
                kw::Message* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~TextControl() override;

    void SetText(const char* text);
    void SetText(const std::string& text) { SetText(text.c_str()); }
    // Valid until the text changes.
    const char* Text() const;

    void SetLabel(const char* label) override;
    void SetDivider(float x);
    float Divider() const;
    void SetAlignment(alignment forLabel, alignment forText);
    void SetEnabled(bool enabled) override;
    void SetFont(const Font& font) override;
    // A second message, sent on every change the user makes (not only when committed).
    void SetModificationMessage(kw::Message* message);
    kw::Message* ModificationMessage() const;
    // Limits the number of characters the user can type (0: no limit).
    void SetMaxChars(int32 max);
    // Shows what is typed as dots (a password or a token); Text() still gives the text.
    void HideTyping(bool hide);
    bool IsTypingHidden() const;
    void MakeFocus(bool focus = true) override;
    // The label width plus the field's least width, and a height that fits the font.
    void GetPreferredSize(float* width, float* height) override;
    // The height a text control needs for the system font.
    static float PreferredHeight();

    // Whether the user changed the text since it was last set or committed.
    bool IsModified() const;
    // Enter sends the message also when the text is unchanged: for a field whose message
    // recomputes from others that may have changed meanwhile.
    void SetInvokeOnEnter(bool always);

private:
    std::string textCache_;
    std::unique_ptr<kw::Message> modificationMessage_;
    friend struct detail::ViewImpl;
};

class CheckBox : public Control {
public:
    CheckBox(Rect frame, const char* name, const char* label, kw::Message* message,
             uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~CheckBox() override;

    // B_CONTROL_ON or B_CONTROL_OFF. Setting the value never sends the message; a click does.
    void SetValue(int32 value) override;
    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    void GetPreferredSize(float* width, float* height) override;
};

// One line of text, not editable.
class StringView : public View {
public:
    StringView(Rect frame, const char* name, const char* text,
               uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~StringView() override;

    void SetText(const char* text);
    void SetText(const std::string& text) { SetText(text.c_str()); }
    const char* Text() const;
    void SetAlignment(alignment align);
    alignment Alignment() const;
    void SetFont(const Font& font) override;
    void GetPreferredSize(float* width, float* height) override;

private:
    std::string text_;
    alignment alignment_ = B_ALIGN_LEFT;
};

// A bar that fills as work goes on, with a line of text above it: "done of max".
class StatusBar : public View {
public:
    StatusBar(Rect frame, const char* name, const char* label = nullptr,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~StatusBar() override;

    void SetMaxValue(float max);
    float MaxValue() const;
    // Sets the value (clamped to 0 … max) and the text shown above the bar.
    void SetTo(float value, const char* text = nullptr);
    void Reset(const char* label = nullptr);
    float CurrentValue() const;
    const char* Text() const;
    // The height the bar and its text need for the system font.
    static float PreferredHeight();

private:
    float max_ = 100;
    float value_ = 0;
    std::string text_;
};

// Multi-line text, editable by default, with its own scroll bar when the text is long.
class TextView : public View {
public:
    // textRect is accepted for compatibility; the text fills the view.
    TextView(Rect frame, const char* name, Rect textRect,
             uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~TextView() override;

    void SetText(const char* text);
    void SetText(const std::string& text) { SetText(text.c_str()); }
    const char* Text() const;
    int32 TextLength() const;
    void Insert(const char* text);

    void MakeEditable(bool editable = true);
    bool IsEditable() const;
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const;
    void SetWordWrap(bool wrap);
    bool DoesWordWrap() const;
    void SetFont(const Font& font) override;
    void MakeFocus(bool focus = true) override;

    // Sent (a copy, to the window) each time the user changes the text.
    void SetModificationMessage(kw::Message* message);
    kw::Message* ModificationMessage() const;

private:
    std::string textCache_;
    std::unique_ptr<kw::Message> modificationMessage_;
    friend struct detail::ViewImpl;
};

// A frame around a group of views, with an optional label on its top edge. Children are placed
// in the box's own coordinates; leave about 20 pixels at the top for a label.
class Box : public View {
public:
    Box(Rect frame, const char* name = nullptr, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
        border_style border = B_FANCY_BORDER);
    ~Box() override;

    void SetLabel(const char* label);
    const char* Label() const;
    void SetBorder(border_style border);
    border_style Border() const;
    // Bounds less the frame and the label: where children fit.
    Rect InnerFrame() const;

private:
    std::string label_;
    border_style border_;
};

} // namespace kw
