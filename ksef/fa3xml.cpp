/*
 * Parses an invoice file into a libxml2 tree and walks it by local element name. Callers parse
 * first, let invoiceRoot accept the root, then read values with at, which chains child and ends in
 * textOf. Nodes belong to the Doc and die with it, while returned strings are copies. The walking
 * helpers take a null node as nothing found, so a missing element needs no check on the way.
 */
#include "ksef/fa3xml.h"

#include <cstring>
#include <libxml/parser.h>

namespace ksef::fa3 {

Doc parse(const std::string& xml, std::string* reason) {
    // The parser's globals set up once, before two threads (a fetch and a window) parse.
    static const bool ready = [] {
        xmlInitParser();
        return true;
    }();
    static_cast<void>(ready);
    Doc doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "faktura.xml", nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc == nullptr && reason != nullptr) {
        *reason = "plik nie jest poprawnym dokumentem XML";
        // Read at once, because libxml2 keeps only the latest error and another parse would
        // replace it.
        const xmlError* e = xmlGetLastError();
        if (e != nullptr && e->message != nullptr) {
            std::string m = e->message;
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) {
                m.pop_back();
            }
            *reason += " (wiersz " + std::to_string(e->line) + ": " + m + ")";
        }
    }
    return doc;
}

const xmlNode* invoiceRoot(const Doc& doc, std::string* reason) {
    const xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc.get()) : nullptr;
    // named refuses a null root, so the reads of root-> after it are reached only with a real
    // element. The namespace address is compared, not the prefix, which a file may choose freely.
    if (!named(root, "Faktura") || root->ns == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(root->ns->href), kNamespace) != 0 ||
        child(root, "Fa") == nullptr) {
        if (reason != nullptr) {
            *reason = "plik nie jest fakturą w strukturze FA(3)";
        }
        return nullptr;
    }
    return root;
}

bool named(const xmlNode* n, const char* name) {
    return n != nullptr && n->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

const xmlNode* child(const xmlNode* parent, const char* name) {
    if (parent == nullptr) {
        return nullptr;
    }
    for (const xmlNode* c = parent->children; c != nullptr; c = c->next) {
        if (named(c, name)) {
            return c;
        }
    }
    return nullptr;
}

std::vector<const xmlNode*> children(const xmlNode* parent, const char* name) {
    std::vector<const xmlNode*> out;
    if (parent != nullptr) {
        for (const xmlNode* c = parent->children; c != nullptr; c = c->next) {
            if (named(c, name)) {
                out.push_back(c);
            }
        }
    }
    return out;
}

std::string textOf(const xmlNode* n) {
    if (n == nullptr) {
        return {};
    }
    // libxml2 allocates this text, joined from all descendants; it must be released with xmlFree.
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

std::string at(const xmlNode* from, std::initializer_list<const char*> names) {
    const xmlNode* n = from;
    for (const char* name : names) {
        n = child(n, name);
    }
    return textOf(n);
}

} // namespace ksef::fa3
