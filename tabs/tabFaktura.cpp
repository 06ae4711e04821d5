#include "tabs/tabFaktura.h"

tabFaktura::tabFaktura(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : kwitoTab(tabView, db, handler) {
    tab->SetLabel("Faktury [F2]");
}

tabFaktura::~tabFaktura() = default;
