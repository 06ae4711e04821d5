#pragma once

// Walking an FA(3) file with libxml2, shared by the reading of a purchase invoice's list
// fields and its readable view: parsing without the network, the FA(3) root, and children by
// their local names. Inside the ksef library only (libxml2 is its private dependency).

#include <initializer_list>
#include <libxml/tree.h>
#include <memory>
#include <string>
#include <vector>

namespace ksef::fa3 {

constexpr const char* kNamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The parsed file, or null with the Polish reason (and libxml2's line and message).
Doc parse(const std::string& xml, std::string* reason);
// The root element Faktura in the FA(3) namespace, or null with the Polish reason.
const xmlNode* invoiceRoot(const Doc& doc, std::string* reason);

bool named(const xmlNode* n, const char* name);
// The first child element of that name; null when there is none (or parent is null).
const xmlNode* child(const xmlNode* parent, const char* name);
std::vector<const xmlNode*> children(const xmlNode* parent, const char* name);
std::string textOf(const xmlNode* n);
// The text at a path of child names from `from`; "" when any step is missing.
std::string at(const xmlNode* from, std::initializer_list<const char*> names);

} // namespace ksef::fa3
