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

// The runs of dark modules, row by row and left to right: the first module and how many.
struct QrRun {
    int x = 0;
    int y = 0;
    int length = 0;
};
std::vector<QrRun> darkRuns(const QrMatrix& qr);

// Error correction level M, the smallest version that holds the text.
QrMatrix qrEncode(const std::string& text);
// An SVG of the code with a quiet zone of four modules, each module `module` units wide.
std::string qrSvg(const QrMatrix& qr, int module = 4);
// A data: URI of the SVG, usable as an <img> source.
std::string qrSvgDataUri(const QrMatrix& qr);

// What an invoice prints: the verification code (KOD I) with the KSeF number under it, or
// nothing when the invoice has no KSeF number (or no file was kept for it). An invoice issued
// offline has KOD I before its number, labelled "OFFLINE", and the certificate code (KOD II,
// "CERTYFIKAT") beside it; the number replaces "OFFLINE" once KSeF has given it.
struct KsefCode {
    std::string link;
    std::string numer;
    bool offline = false;
    std::string certLink;
    bool present() const { return !link.empty() && (!numer.empty() || offline); }
    bool certPresent() const { return present() && offline && !certLink.empty(); }
    std::string label() const { return numer.empty() ? "OFFLINE" : numer; }
};

// KOD I as HTML: an inline SVG image and its label under it; "" without a code.
std::string ksefQrHtml(const KsefCode& code);
// KOD II as HTML with "CERTYFIKAT" under it; "" for an invoice not issued offline.
std::string ksefCertQrHtml(const KsefCode& code);
