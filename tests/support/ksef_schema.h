#pragma once

// Validation of FA(3) documents against the shared schema with libxml2, offline: the catalog
// maps the schemas' web addresses to the local files and the network is never used.

#include <string>

namespace kwitotest {

// The folder of the schema, "" when the build was not given one that exists.
std::string ksefDir();
// "" when the document is valid, else libxml2's messages.
std::string ksefSchemaErrors(const std::string& xml);

} // namespace kwitotest
