/*
 * Turns the XML of a receipt into a small tree, copies its documents out of it and finds the one
 * that matches a kept invoice file. parseUpo runs a Reader over the text, checks the root element
 * and fills an Upo; upoDocumentFor then picks a document by hash, and upoForInvoice does the same
 * with the hash the database keeps. Inside Reader the methods share one position and one ok flag:
 * the first failure clears the flag and moves the position to the end, which stops the loops.
 */
#include "data/upo.h"

#include <map>
#include <memory>

#include "data/ksef.h"

namespace {

constexpr const char* kUpoNamespace = "http://upo.schematy.mf.gov.pl/KSeF/v4-3";

// An element of the receipt: its namespace, local name, text and children.
struct Node {
    // The namespace the prefix stands for, not the prefix itself, so receipts written with
    // different prefixes compare equal.
    std::string ns;
    std::string name;
    // The pieces of text directly inside the element, joined, CDATA included; the text of children
    // stays with them.
    std::string text;
    std::vector<std::unique_ptr<Node>> children;

    // Finds the first direct child of that name in this element's own namespace; the pointer
    // belongs to the tree and lasts as long as it does.
    const Node* child(const std::string& local) const {
        for (const auto& c : children) {
            if (c->name == local && c->ns == ns) {
                return c.get();
            }
        }
        return nullptr;
    }
    // A missing child and an empty one both give "", so one empty() check in parseUpo covers both.
    std::string childText(const std::string& local) const {
        const Node* c = child(local);
        return c != nullptr ? c->text : std::string();
    }
};

// A reader of the XML a receipt is written in: elements, attributes, text, character
// references, comments, CDATA and processing instructions. A document type declaration is
// refused: a receipt has none, and its entities could make a small file huge.
class Reader {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit Reader(const std::string& text) : s_(text) {}

    // Builds the tree, or returns null and writes the reason to *error, which must not be null. On
    // success *error is left alone.
    std::unique_ptr<Node> document(std::string* error) {
        // A UTF-8 byte order mark is no blank and would be refused below as text before the root.
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            pos_ = 3;
        }
        std::unique_ptr<Node> root;
        while (ok_) {
            skipBlanks();
            if (pos_ >= s_.size()) {
                break;
            }
            // The longer marks are tested first: "<!--" also begins with "<!", and all of them
            // begin with '<'.
            if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<!")) {
                fail("plik zawiera deklarację typu dokumentu");
            } else if (s_[pos_] == '<' && !root) {
                root = element(0);
            } else {
                fail(root ? "po elemencie głównym jest jeszcze tekst"
                          : "plik nie jest dokumentem XML");
            }
        }
        if (ok_ && !root) {
            fail("plik nie zawiera żadnego elementu");
        }
        // Text after a complete root also ends here, and the tree already built is dropped.
        if (!ok_) {
            *error = error_;
            return nullptr;
        }
        return root;
    }

private:
    using Scope = std::map<std::string, std::string>;

    bool startsWith(const char* t) const {
        return s_.compare(pos_, std::char_traits<char>::length(t), t) == 0;
    }
    // Keeps the first reason only, since callers may run on and fail again before they look at
    // ok_. Moving to the end lets their bounds checks stop them.
    void fail(const std::string& why) {
        if (ok_) {
            error_ = why;
        }
        ok_ = false;
        pos_ = s_.size();
    }
    void skipBlanks() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
            ++pos_;
        }
    }
    void skipPast(const char* end) {
        const std::size_t e = s_.find(end, pos_);
        if (e == std::string::npos) {
            fail("plik jest niekompletny");
            return;
        }
        pos_ = e + std::char_traits<char>::length(end);
    }
    // Leaves ':' in the name, so a prefixed name is read in one piece and split later by
    // element().
    static bool nameChar(char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '>' && c != '/' &&
               c != '=' && c != '<' && c != '"' && c != '\'';
    }
    std::string name() {
        const std::size_t b = pos_;
        while (pos_ < s_.size() && nameChar(s_[pos_])) {
            ++pos_;
        }
        if (pos_ == b) {
            fail("plik nie jest poprawnym dokumentem XML");
        }
        return s_.substr(b, pos_ - b);
    }
    // Character and the five predefined entity references.
    std::string decoded(const std::string& raw) {
        // Used for text and attribute values, not for CDATA. The output is not scanned again, so
        // "&amp;lt;" becomes "&lt;" and not "<".
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const std::size_t semi = raw.find(';', i);
            if (semi == std::string::npos) {
                fail("plik nie jest poprawnym dokumentem XML");
                return {};
            }
            const std::string ref = raw.substr(i + 1, semi - i - 1);
            static const std::map<std::string, std::string> named = {
                {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
            if (const auto it = named.find(ref); it != named.end()) {
                out += it->second;
            } else if (ref.size() > 1 && ref[0] == '#') {
                // "&#x17C;" gives the digits "17C" read as hexadecimal, 380, which appendUtf8
                // writes as the two bytes C5 BC.
                const bool hex = ref[1] == 'x';
                const std::string digits = ref.substr(hex ? 2 : 1);
                // These checks keep std::stoul from throwing: there is at least one digit, each
                // fits the base, and six are too few to overflow.
                if (digits.empty() || digits.size() > 6 ||
                    digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                        std::string::npos) {
                    fail("plik nie jest poprawnym dokumentem XML");
                    return {};
                }
                appendUtf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
            } else {
                fail("plik nie jest poprawnym dokumentem XML");
                return {};
            }
            i = semi;
        }
        return out;
    }
    static void appendUtf8(std::string& out, unsigned long cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Searches from the innermost open element outwards, so a prefix declared again hides the
    // outer meaning. An undeclared prefix gives "", which parseUpo's check of the root refuses.
    std::string resolve(const std::string& prefix) const {
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
            if (const auto f = it->find(prefix); f != it->end()) {
                return f->second;
            }
        }
        return {};
    }

    // Expects the position on '<' and leaves it just past the element's end. Null comes back only
    // after fail(), so callers need no error of their own.
    std::unique_ptr<Node> element(int depth) {
        // Each nested element is a recursive call, so the limit bounds the stack used; the root is
        // depth 0.
        if (depth > 64) {
            fail("plik jest zbyt głęboko zagnieżdżony");
            return nullptr;
        }
        ++pos_; // '<'
        const std::string qname = name();
        Scope scope;
        bool empty = false;
        while (ok_) {
            skipBlanks();
            if (pos_ >= s_.size()) {
                fail("plik jest niekompletny");
                break;
            }
            if (startsWith("/>")) {
                pos_ += 2;
                empty = true;
                break;
            }
            if (s_[pos_] == '>') {
                ++pos_;
                break;
            }
            const std::string attr = name();
            skipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != '=') {
                fail("plik nie jest poprawnym dokumentem XML");
                break;
            }
            ++pos_;
            skipBlanks();
            if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
                fail("plik nie jest poprawnym dokumentem XML");
                break;
            }
            // The value ends at the same kind of quote that opened it, so it may contain the other
            // kind.
            const char quote = s_[pos_++];
            const std::size_t end = s_.find(quote, pos_);
            if (end == std::string::npos) {
                fail("plik jest niekompletny");
                break;
            }
            const std::string value = decoded(s_.substr(pos_, end - pos_));
            pos_ = end + 1;
            // Only namespace declarations are kept, the default one under ""; other attributes are
            // read just to get past them.
            if (attr == "xmlns") {
                scope[""] = value;
            } else if (attr.compare(0, 6, "xmlns:") == 0) {
                scope[attr.substr(6)] = value;
            }
        }
        if (!ok_) {
            return nullptr;
        }
        // Pushed before the name is resolved, because an element's own declarations apply to its
        // own name. An element closed by "/>" pushes too, which keeps the pop below in step.
        scopes_.push_back(scope);
        auto node = std::make_unique<Node>();
        const std::size_t colon = qname.find(':');
        node->name = colon == std::string::npos ? qname : qname.substr(colon + 1);
        node->ns = resolve(colon == std::string::npos ? "" : qname.substr(0, colon));
        while (ok_ && !empty) {
            if (pos_ >= s_.size()) {
                fail("plik jest niekompletny");
            } else if (startsWith("</")) {
                pos_ += 2;
                // The end tag must repeat the name as written, prefix included, even if another
                // prefix means the same namespace.
                if (name() != qname) {
                    fail("plik nie jest poprawnym dokumentem XML");
                }
                skipBlanks();
                if (pos_ < s_.size() && s_[pos_] == '>') {
                    ++pos_;
                } else {
                    fail("plik nie jest poprawnym dokumentem XML");
                }
                break;
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else if (startsWith("<![CDATA[")) {
                // Nine is the length of the opening mark. What follows is added as it stands, so
                // an '&' in it is an ordinary character.
                pos_ += 9;
                const std::size_t e = s_.find("]]>", pos_);
                if (e == std::string::npos) {
                    fail("plik jest niekompletny");
                } else {
                    node->text += s_.substr(pos_, e - pos_);
                    pos_ = e + 3;
                }
            } else if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!")) {
                fail("plik nie jest poprawnym dokumentem XML");
            } else if (s_[pos_] == '<') {
                if (auto c = element(depth + 1)) {
                    node->children.push_back(std::move(c));
                }
            } else {
                // Without another '<' the rest of the text is taken, and the next pass reports the
                // file as incomplete.
                const std::size_t e = s_.find('<', pos_);
                const std::size_t stop = e == std::string::npos ? s_.size() : e;
                node->text += decoded(s_.substr(pos_, stop - pos_));
                pos_ = stop;
            }
        }
        // From here on the element's declarations no longer hold, so its siblings do not see them.
        scopes_.pop_back();
        return ok_ ? std::move(node) : nullptr;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    std::string error_;
    // One map for each open element, the innermost last.
    std::vector<Scope> scopes_;
};

std::string trimmed(const std::string& t) {
    const std::size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return {};
    }
    const std::size_t e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1);
}

} // namespace

// Sets ok only at the very end. A failure midway leaves the documents read so far in the list, so
// ok is what tells a whole receipt.
Upo parseUpo(const std::string& xml) {
    Upo upo;
    std::string error;
    const std::unique_ptr<Node> root = Reader(xml).document(&error);
    if (!root) {
        upo.error = error;
        return upo;
    }
    if (root->name != "Potwierdzenie" || root->ns != kUpoNamespace) {
        upo.error = "plik nie jest urzędowym poświadczeniem odbioru (UPO) KSeF";
        return upo;
    }
    // Looks at direct children only; a signature or another namespace's "Dokument" is passed over.
    for (const auto& c : root->children) {
        if (c->name != "Dokument" || c->ns != root->ns) {
            continue;
        }
        UpoDocument d;
        d.sellerNip = trimmed(c->childText("NipSprzedawcy"));
        d.ksefNumber = trimmed(c->childText("NumerKSeFDokumentu"));
        d.invoiceNumber = trimmed(c->childText("NumerFaktury"));
        d.issueDate = trimmed(c->childText("DataWystawieniaFaktury"));
        d.hash = trimmed(c->childText("SkrotDokumentu"));
        // The hash is what a file is matched by and the number is what is wanted from it, so one
        // document without either fails the whole receipt. The other fields may be empty.
        if (d.ksefNumber.empty() || d.hash.empty()) {
            upo.error = "w poświadczeniu odbioru brakuje numeru KSeF lub skrótu dokumentu";
            return upo;
        }
        upo.documents.push_back(d);
    }
    if (upo.documents.empty()) {
        upo.error = "poświadczenie odbioru nie wymienia żadnej faktury";
        return upo;
    }
    upo.ok = true;
    return upo;
}

// "ab+/cQ==" becomes "ab-_cQ".
std::string base64ToBase64url(const std::string& base64) {
    std::string out;
    for (const char c : base64) {
        if (c == '+') {
            out += '-';
        } else if (c == '/') {
            out += '_';
        } else if (c != '=') {
            out += c;
        }
    }
    return out;
}

// Matches by hash first and turns to the invoice number only when several documents share the
// hash. A single match is therefore found even if its invoice number differs.
UpoMatchResult upoDocumentFor(const Upo& upo, const std::string& keptHash,
                              const std::string& invoiceNumber) {
    std::vector<const UpoDocument*> same;
    for (const UpoDocument& d : upo.documents) {
        if (!keptHash.empty() && base64ToBase64url(d.hash) == keptHash) {
            same.push_back(&d);
        }
    }
    if (same.size() > 1) {
        std::vector<const UpoDocument*> named;
        for (const UpoDocument* d : same) {
            if (d->invoiceNumber == trimmed(invoiceNumber)) {
                named.push_back(d);
            }
        }
        // When no document has the invoice's number, all of them stay and the comparison of KSeF
        // numbers decides.
        if (!named.empty()) {
            same = named;
        }
    }
    UpoMatchResult r;
    if (same.empty()) {
        return r;
    }
    // Entries that repeat one KSeF number are no conflict, and the first is taken; two different
    // numbers leave no way to choose.
    for (const UpoDocument* d : same) {
        if (d->ksefNumber != same[0]->ksefNumber) {
            r.match = UpoMatch::Ambiguous;
            return r;
        }
    }
    r.match = UpoMatch::Found;
    // A copy, so the result does not depend on the receipt staying alive.
    r.document = *same[0];
    return r;
}

UpoMatchResult upoForInvoice(Database& db, int invoiceId, const Upo& upo,
                             const std::string& invoiceNumber) {
    const KsefRecord kept = ksefRecord(db, invoiceId);
    // The default result is NotThisFile, with an empty document.
    if (!kept.found || kept.plik.empty()) {
        return {};
    }
    return upoDocumentFor(upo, kept.skrot, invoiceNumber);
}
