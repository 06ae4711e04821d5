#include "print/printView.h"

#include "print/ksefQr.h"

namespace {
constexpr float kCodeSide = 80; // points, quiet zone excluded
constexpr float kNumberSize = 7;
} // namespace

float printView::drawKsefCode(kw::Rect r) {
    if (!ksefCode.present()) {
        return r.top;
    }
    const QrMatrix qr = qrEncode(ksefCode.link);
    if (qr.size == 0) {
        return r.top;
    }
    const float module = kCodeSide / static_cast<float>(qr.size);
    const float left = r.right - 10 - kCodeSide;
    const float top = r.top + 30;
    if (!measuring_) {
        SetHighColor(0, 0, 0);
        for (int y = 0; y < qr.size; ++y) {
            for (int x = 0; x < qr.size;) {
                if (!qr.at(x, y)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < qr.size && qr.at(end, y)) {
                    ++end;
                }
                // Edges included: a run of n modules ends one point short of its width.
                const float x0 = left + module * static_cast<float>(x);
                const float y0 = top + module * static_cast<float>(y);
                FillRect(kw::Rect(x0, y0, x0 + module * static_cast<float>(end - x) - 1,
                                  y0 + module - 1));
                x = end;
            }
        }
    }
    regular(kNumberSize);
    const float baseline = top + kCodeSide + 4 + kNumberSize;
    MovePenTo(r.right - 10 - StringWidth(ksefCode.numer.c_str()), baseline);
    DrawStr(ksefCode.numer);
    regular(10);
    return baseline;
}
