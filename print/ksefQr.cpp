/*
 * Turns a KSeF link into an HTML block with a QR code drawn as SVG. ksefQrHtml() and
 * ksefCertQrHtml() ask KsefCode which link may be shown; codeHtml() then has qrEncode() make the
 * modules, and qrSvgDataUri() packs the drawing of qrSvg() as base64 into the image source. A link
 * that cannot be encoded travels on as a matrix of size 0 and ends as an empty string.
 */
#include "print/ksefQr.h"

#include <qrencode.h>

#include "print/printHTML.h"

namespace {

// Three bytes become four characters of six bits each: "KOD" gives the indexes 18, 52, 61 and 4,
// so "S09E". A rest of one or two bytes is filled up with zero bits and padded with '=': "K" gives
// "Sw==".
std::string base64(const std::string& in) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Through unsigned char, since a byte above 127 in a signed char would spread its sign over
    // the other bits of v.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    for (; i + 3 <= in.size(); i += 3) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (in.size() - i == 1) {
        const unsigned v = byte(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (in.size() - i == 2) {
        const unsigned v = byte(i) << 16 | byte(i + 1) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

} // namespace

QrMatrix qrEncode(const std::string& text) {
    QrMatrix m;
    QRcode* code =
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
    if (code == nullptr) {
        return m;
    }
    m.size = code->width;
    m.dark.resize(static_cast<std::size_t>(m.size * m.size));
    for (std::size_t i = 0; i < m.dark.size(); ++i) {
        // In libqrencode's output the lowest bit tells dark from light; the other bits say what
        // the module belongs to.
        m.dark[i] = (code->data[i] & 1) != 0;
    }
    QRcode_free(code);
    return m;
}

std::vector<QrRun> darkRuns(const QrMatrix& qr) {
    std::vector<QrRun> runs;
    for (int y = 0; y < qr.size; ++y) {
        for (int x = 0; x < qr.size;) {
            if (!qr.at(x, y)) {
                ++x;
                continue;
            }
            // end stops at the first light module or at the row's edge: the row 1101 gives {0, y,
            // 2} and {3, y, 1}.
            int end = x;
            while (end < qr.size && qr.at(end, y)) {
                ++end;
            }
            runs.push_back({x, y, end - x});
            x = end;
        }
    }
    return runs;
}

std::string qrSvg(const QrMatrix& qr, int module) {
    // Four light modules on both sides make 8: a code of 21 modules at 4 units is (21 + 8) * 4 =
    // 116 wide.
    const int side = (qr.size + 8) * module;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(side) +
                      "\" height=\"" + std::to_string(side) + "\" viewBox=\"0 0 " +
                      std::to_string(side) + " " + std::to_string(side) +
                      "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
                      "fill=\"#fff\"/>";
    // One rectangle per run of dark modules in a row.
    for (const QrRun& run : darkRuns(qr)) {
        out += "<rect x=\"" + std::to_string((run.x + 4) * module) + "\" y=\"" +
               std::to_string((run.y + 4) * module) + "\" width=\"" +
               std::to_string(run.length * module) + "\" height=\"" + std::to_string(module) +
               "\"/>";
    }
    return out + "</svg>";
}

std::string qrSvgDataUri(const QrMatrix& qr) {
    return "data:image/svg+xml;base64," + base64(qrSvg(qr));
}

namespace {

std::string codeHtml(const std::string& link, const std::string& label) {
    const QrMatrix qr = qrEncode(link);
    if (qr.size == 0) {
        return {};
    }
    // The labels and links hold only letters, digits and -/:._ : nothing to escape.
    return "<div class=\"ksefqr\"><img src=\"" + qrSvgDataUri(qr) +
           "\" width=\"160\" height=\"160\" alt=\"" + link + "\"><br>" + label + "</div>";
}

} // namespace

std::string ksefQrHtml(const KsefCode& code) {
    return code.present() ? codeHtml(code.link, code.label()) : std::string();
}

std::string ksefCertQrHtml(const KsefCode& code) {
    return code.certPresent() ? codeHtml(code.certLink, "CERTYFIKAT") : std::string();
}
