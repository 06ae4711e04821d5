/*
 * Checks an XML text against the schema in the KSeF folder and returns libxml2's messages as one
 * string. The schema is compiled on the first check and kept in static variables for the later
 * ones. Both the compilation and the validation report through collect, which appends to the
 * string handed over as its context.
 */
#include "ksef_schema.h"

#include <filesystem>
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

namespace kwitotest {

namespace {

void collect(void* ctx, xmlErrorPtr error) {
    auto* out = static_cast<std::string*>(ctx);
    if (error != nullptr && error->message != nullptr) {
        *out += "line " + std::to_string(error->line) + ": " + error->message;
    }
}

// The schema, parsed once per test program.
xmlSchemaPtr schema(std::string* errors) {
    static xmlSchemaPtr parsed = nullptr;
    static std::string parseErrors;
    // Set before the first attempt, so a schema that fails to compile isn't tried again; later
    // calls get the same null pointer and the kept messages.
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string dir = ksefDir();
        xmlInitParser();
        // The catalog has to be loaded before the schema is parsed, as the parser resolves the
        // schema's imports through it.
        xmlLoadCatalog((dir + "/catalog.xml").c_str());
        // Catalogs first, then nothing from the network.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt((dir + "/schemat.xsd").c_str());
        xmlSchemaSetParserStructuredErrors(ctxt, collect, &parseErrors);
        parsed = xmlSchemaParse(ctxt);
        xmlSchemaFreeParserCtxt(ctxt);
    }
    *errors = parseErrors;
    return parsed;
}

} // namespace

std::string ksefDir() {
#ifdef KWITO_KSEF_DIR
    const std::filesystem::path dir(KWITO_KSEF_DIR);
    // With an error code the file checks answer false on a file system error instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / "schemat.xsd", ec) &&
        std::filesystem::is_regular_file(dir / "catalog.xml", ec)) {
        return dir.lexically_normal().string();
    }
#endif
    return {};
}

std::string ksefSchemaErrors(const std::string& xml) {
    std::string errors;
    xmlSchemaPtr s = schema(&errors);
    if (s == nullptr) {
        return "the schema did not compile: " + errors;
    }
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "faktura.xml", nullptr,
                                  XML_PARSE_NONET);
    if (doc == nullptr) {
        return "not well-formed XML";
    }
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(s);
    std::string out;
    xmlSchemaSetValidStructuredErrors(v, collect, &out);
    const int rc = xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    // An empty string means valid to the caller, so a failure that left no message, such as an
    // internal error of libxml2 (-1), gets a text of its own.
    if (rc != 0 && out.empty()) {
        out = "invalid (" + std::to_string(rc) + ")";
    }
    return out;
}

} // namespace kwitotest
