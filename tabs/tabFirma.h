#pragma once

// The tab "Kontrahenci [F4]": the register of contractors.

#include "tabs/kwitoTab.h"

class tabFirma : public kwitoTab {
public:
    tabFirma(kw::TabView* tabView, Database* db, kw::Handler* target);
    ~tabFirma() override;
};
