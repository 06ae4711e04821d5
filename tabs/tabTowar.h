#pragma once

// The tab "Towary [F3]": the catalogue of goods and services.

#include "tabs/kwitoTab.h"

class tabTowar : public kwitoTab {
public:
    tabTowar(kw::TabView* tabView, Database* db, kw::Handler* target);
    ~tabTowar() override;
};
