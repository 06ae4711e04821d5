#pragma once

// The tab "Faktury [F2]": invoices.

#include "tabs/base/kwitoTab.h"

class tabFaktura : public kwitoTab {
public:
    tabFaktura(kw::TabView* tabView, Database* db, kw::Handler* target);
    ~tabFaktura() override;
};
