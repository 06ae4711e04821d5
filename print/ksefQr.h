#pragma once

// The verification code of an e-invoice as a QR code (ISO/IEC 18004, made by libqrencode):
// its modules, and the same as an SVG image of rectangles for the HTML output.

#include <string>
#include <vector>

struct QrMatrix {
    int size = 0;           // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark; // row by row
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

// Error correction level M, the smallest version that holds the text.
QrMatrix qrEncode(const std::string& text);
// An SVG of the code with a quiet zone of four modules, each module `module` units wide.
std::string qrSvg(const QrMatrix& qr, int module = 4);
// A data: URI of the SVG, usable as an <img> source.
std::string qrSvgDataUri(const QrMatrix& qr);

// What an invoice prints under its code: the link and the KSeF number, or nothing when the
// invoice has no KSeF number (or no file was kept for it).
struct KsefCode {
    std::string link;
    std::string numer;
    bool present() const { return !link.empty() && !numer.empty(); }
};

// The code as HTML: an inline SVG image and the KSeF number under it; "" without a code.
std::string ksefQrHtml(const KsefCode& code);
