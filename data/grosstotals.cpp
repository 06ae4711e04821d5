/*
 * Builds the SQL for an invoice's gross total and writes totals into faktura_brutto. The read, the
 * single write and the bulk fill share one formula, so a kept total and a computed one agree. The
 * statements need a connection where registerDecround and registerSum have run.
 */
#include "data/grosstotals.h"

#include "data/database.h"

// Example: net 9.99 with a 5 % discount is 9.4905, so 9.49; times 3 is 28.47; with 23 % VAT
// 35.0181, so 35.02. The expression is spliced in beside the aliases p and s, so it must be SQL
// built by the program and must not use those names for an outer table.
std::string computedGrossSql(const std::string& invoiceId) {
    return "SELECT DECROUND(SUM(DECROUND(DECROUND(DECROUND(p.netto*(100-p.rabat)/100.0)*p.ilosc)"
           "*(100+s.stawka)/100.0))) FROM pozycjafakt AS p, stawka_vat AS s "
           "WHERE p.fakturaid = " +
           invoiceId + " AND p.vatid = s.id";
}

std::string grossTotalSql(const std::string& invoiceId) {
    // IFNULL evaluates its second operand only when the first is NULL.
    return "SELECT IFNULL((SELECT kb.brutto FROM faktura_brutto AS kb WHERE kb.fakturaid = " +
           invoiceId + "), (" + computedGrossSql(invoiceId) + "))";
}

int keepGrossTotal(Database& db, int invoiceId, std::string* error) {
    return db.run("INSERT OR REPLACE INTO faktura_brutto (fakturaid, brutto) VALUES (?1, (" +
                      computedGrossSql("?1") + "))",
                  {invoiceId}, error);
}

int fillGrossTotals(Database& db, std::string* error) {
    return db.run("INSERT INTO faktura_brutto (fakturaid, brutto) SELECT f.id, (" +
                      computedGrossSql("f.id") +
                      ") FROM faktura AS f WHERE NOT EXISTS (SELECT 1 FROM faktura_brutto AS kb "
                      "WHERE kb.fakturaid = f.id)",
                  {}, error);
}
