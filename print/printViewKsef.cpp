/*
 * Draws the QR codes of a printed invoice. drawKsefCode sets the code of the invoice's link at the
 * right edge with its label below and, when a certificate link can be encoded too, a second code
 * to its left; both go through drawQr. It returns the label's baseline, or the rectangle's top
 * when there is no code to draw.
 */
#include "print/printView.h"

#include "print/ksefQr.h"

namespace {
constexpr float kCodeSide = 80; // points, quiet zone excluded
constexpr float kNumberSize = 7;
constexpr float kCodeGap = 50; // between KOD II and KOD I, room for KOD I's long number
} // namespace

void printView::drawQr(const std::string& text, float left, float top) {
    const QrMatrix qr = qrEncode(text);
    // A measuring pass paints no modules, yet drawKsefCode still returns the same baseline, so
    // measured and printed heights agree.
    if (qr.size == 0 || measuring_) {
        return;
    }
    const float module = kCodeSide / static_cast<float>(qr.size);
    SetHighColor(0, 0, 0);
    for (const QrRun& run : darkRuns(qr)) {
        // Edges included: a run of n modules ends one point short of its width.
        const float x0 = left + module * static_cast<float>(run.x);
        const float y0 = top + module * static_cast<float>(run.y);
        FillRect(
            kw::Rect(x0, y0, x0 + module * static_cast<float>(run.length) - 1, y0 + module - 1));
    }
}

float printView::drawKsefCode(kw::Rect r) {
    if (!ksefCode.present() || qrEncode(ksefCode.link).size == 0) {
        return r.top;
    }
    const float left = r.right - 10 - kCodeSide;
    const float top = r.top + 30;
    drawQr(ksefCode.link, left, top);
    regular(kNumberSize);
    // With the constants above this is r.top + 30 + 80 + 4 + 7, so 121 points below the
    // rectangle's top.
    const float baseline = top + kCodeSide + 4 + kNumberSize;
    const std::string label = ksefCode.label();
    MovePenTo(r.right - 10 - StringWidth(label.c_str()), baseline);
    DrawStr(label);
    if (ksefCode.certPresent() && qrEncode(ksefCode.certLink).size != 0) {
        const float certLeft = left - kCodeGap - kCodeSide;
        drawQr(ksefCode.certLink, certLeft, top);
        const char* cert = "CERTYFIKAT";
        MovePenTo(certLeft + (kCodeSide - StringWidth(cert)) / 2, baseline);
        DrawStr(cert);
    }
    regular(10);
    return baseline;
}
