#include "tabs/tabFirma.h"

tabFirma::tabFirma(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : kwitoTab(tabView, db, handler) {
    tab->SetLabel("Kontrahenci [F4]");
}

tabFirma::~tabFirma() = default;
