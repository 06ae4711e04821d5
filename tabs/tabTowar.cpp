#include "tabs/tabTowar.h"

tabTowar::tabTowar(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : kwitoTab(tabView, db, handler) {
    tab->SetLabel("Towary [F3]");
}

tabTowar::~tabTowar() = default;
