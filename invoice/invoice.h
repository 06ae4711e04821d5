#pragma once

// The invoice library: the invoice as plain data and its rules, free of widgets.
namespace invoice {}
