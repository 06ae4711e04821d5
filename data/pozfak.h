#pragma once

// The lines of the invoice being edited, their arithmetic and the stock they move.

#include <memory>
#include <string>

#include "data/database.h"

// One invoice line. The computed fields (cnetto, wnetto, wvat, wbrutto) are DECROUND text.
struct pozfakdata {
    std::string lp; // as read from the database; the node's lp is the one that counts
    std::string nazwa, pkwiu, ilosc, jm, rabat;
    std::string cnetto, wnetto, vatnazwa, wvat, wbrutto;
    std::string netto; // net unit price before discount
    int vatid = -1;
    // Goods of annex 15 (split payment), copied from the product when the line was written and
    // kept with the line (pozycjafakt_zalacznik15), since a line does not point to its product.
    bool zal15 = false;
};

// A node of the list; owns its line.
struct pozfakitem {
    pozfakitem(pozfakdata* line, pozfakitem* before, pozfakitem* after);
    pozfakitem(const pozfakitem&) = delete;
    pozfakitem& operator=(const pozfakitem&) = delete;

    pozfakitem* next;
    pozfakitem* prev;
    int lp = 0;
    std::unique_ptr<pozfakdata> data;
};

// A doubly linked list of lines. It owns its nodes; first and last are null together.
class pozfaklist {
public:
    explicit pozfaklist(Database* db);
    ~pozfaklist();
    pozfaklist(const pozfaklist&) = delete;
    pozfaklist& operator=(const pozfaklist&) = delete;

    void clear();
    // Numbers the nodes 1, 2, 3 ... in list order.
    void setlp();
    // Appends a node with lp 0 that takes the line over; renumber with setlp() afterwards.
    pozfakitem* addlast(pozfakdata* line);
    // The line at position n counted from 1; n of 1 or less gives the first, past the end none.
    pozfakdata* itemat(int n) const;
    // Unlinks and frees the node at position n (counted as itemat); past the end nothing.
    void remove(int n);
    int count() const;

    // Replaces the list by the stored lines of the invoice and computes their values, in one
    // statement (fetchLinesSql, ?1 the invoice) that gives what calcBrutto and the rate's
    // name give line by line.
    int fetch(int fakturaid);
    static const char* fetchLinesSql();
    // Replaces the stored lines of the invoice by the list, in one transaction: on a failure
    // nothing changes. The result code of the last statement run.
    int commit(int fakturaid);
    int commititem(int fakturaid, pozfakitem* item);
    // The next free line key.
    int generate_id();

    // The six values of a line: cnetto, cbrutto, ilosc, wnetto, wvat, wbrutto. *ncol is the
    // flat index of the first value (t.cell(*ncol + k)), 0 when the rate does not exist. The
    // scratch table it computes in is gone when it returns.
    Table calcBrutto(const std::string& netto, const std::string& rabat, const std::string& ilosc,
                     int vatid, int* ncol);
    // The invoice's gross total, the sum of the lines' wbrutto; 0.00 without lines.
    std::string calcSumPayment();
    // Gives the previously saved quantities back to stock and takes the list's out, for the
    // goods (not services) on the list, in one transaction. Call before commit().
    int updateStorage(int fakturaid);
    // The first value of the first result row, or "". One statement, values bound to ?1 ...
    std::string execSQL(const std::string& sql);
    std::string execSQL(const std::string& sql, const SqlParams& params);

    pozfakitem* first = nullptr;
    pozfakitem* last = nullptr;
    Database* dbData; // not owned
    std::string dbErrMsg;

private:
    pozfakitem* nodeAt(int n) const;
    int run(const std::string& sql, const SqlParams& params = {});
    Table select(const std::string& sql, const SqlParams& params = {});
};
