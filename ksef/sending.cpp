#include "ksef/sending.h"

#include <map>
#include <regex>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "invoice/document.h"
#include "invoice/ksefxml.h"
#include "ksef/crypto.h"

namespace ksef {

namespace {

const char* const kInProgress = kKsefSendInProgress;
const char* const kAccepted = "przyjęta";
const char* const kRejected = "odrzucona";
const char* const kNeedsTechnicalCorrection =
    "Faktura offline odrzucona przez KSeF: popraw ją i wyślij jako korektę techniczną "
    "(„Korekta techniczna” w oknie KSeF).";
const char* const kSameFileAsRejected =
    "Korekta techniczna musi być nowym plikiem faktury: ten KSeF już odrzucił.";

SendState stateOf(const std::string& text) {
    if (text == kInProgress) {
        return SendState::InProgress;
    }
    if (text == kAccepted) {
        return SendState::Accepted;
    }
    if (text == kRejected) {
        return SendState::Rejected;
    }
    return SendState::ToSend;
}

std::string nowText() {
    const std::time_t t = kwClock::now();
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Written and committed before the request leaves.
int recordSending(Database& db, int id, const std::string& session, const std::string& xml,
                  bool offline, std::string* err) {
    return db.run("INSERT INTO ksef_wysylka (fakturaid, stan, sesja, referencja, skrot, offline,"
                  " kod, opis, numer, data_przyjecia, upo, plik, zmiana)"
                  " VALUES (?1, ?2, ?3, '', ?4, ?5, 0, '', '', '', '', ?6, ?7)"
                  " ON CONFLICT(fakturaid) DO UPDATE SET stan = ?2, sesja = ?3, referencja = '',"
                  " skrot = ?4, offline = ?5, kod = 0, opis = '', numer = '', data_przyjecia = '',"
                  " upo = '', plik = ?6, zmiana = ?7",
                  {id, kInProgress, session, sha256Base64(xml), offline, xml, nowText()}, err);
}

int recordReference(Database& db, int id, const std::string& reference) {
    return db.run("UPDATE ksef_wysylka SET referencja = ?2, zmiana = ?3 WHERE fakturaid = ?1",
                  {id, reference, nowText()});
}

int recordRejected(Database& db, int id, int code, const std::string& why) {
    return db.run("UPDATE ksef_wysylka SET stan = ?2, kod = ?3, opis = ?4, plik = '', zmiana = ?5"
                  " WHERE fakturaid = ?1",
                  {id, kRejected, code, why, nowText()});
}

// Never reached KSeF: the trace goes, the invoice is to be sent again.
int forgetSending(Database& db, int id) {
    return db.run("DELETE FROM ksef_wysylka WHERE fakturaid = ?1 AND stan = ?2", {id, kInProgress});
}

// The number, its date and the UPO, checked, then kept with the invoice in one transaction.
// "" when kept, else the Polish reason (nothing is kept then).
std::string recordAccepted(Database& db, int id, const std::string& number,
                           const std::string& acceptedAt, const std::string& upo) {
    const SendRecord rec = sendRecord(db, id);
    if (!ksefNumberCrcValid(number)) {
        return "Numer KSeF " + number + " ma błędne znaki kontrolne.";
    }
    if (elementText(upo, "SkrotDokumentu") != rec.hash) {
        return "UPO z KSeF dotyczy innego pliku niż wysłany.";
    }
    if (elementText(upo, "NumerKSeFDokumentu") != number) {
        return "UPO z KSeF podaje inny numer KSeF niż status faktury.";
    }
    // The bytes sent: kept with the trace (a file written anew since stays unsent).
    std::string sent = db.firstCell("SELECT plik FROM ksef_wysylka WHERE fakturaid = ?1", {id});
    if (sent.empty()) {
        sent = ksefRecord(db, id).plik;
    }
    if (sent.empty() || sha256Base64(sent) != rec.hash) {
        return "Plik wysłany do KSeF nie jest zapisany w bazie.";
    }
    std::string err;
    Transaction t(db);
    if (db.run("UPDATE ksef_wysylka SET stan = ?2, kod = 200, opis = '', numer = ?3,"
               " data_przyjecia = ?4, upo = ?5, plik = '', zmiana = ?6 WHERE fakturaid = ?1",
               {id, kAccepted, number, acceptedAt, upo, nowText()}, &err) != SQLITE_OK ||
        (ksefRecord(db, id).plik != sent && ksefKeepFile(db, id, sent, &err) != SQLITE_OK) ||
        ksefSetNumber(db, id, number, &err) != SQLITE_OK || t.commit() != SQLITE_OK) {
        return "Nie udało się zapisać numeru KSeF w bazie: " + (err.empty() ? db.lastError() : err);
    }
    return {};
}

struct Outcome {
    SendState state = SendState::InProgress;
    std::string message;
};

// The final answer of KSeF about one invoice, settled in the database.
Outcome settle(Database& db, Client& client, int id, const std::string& session,
               const InvoiceStatus& st) {
    Outcome o;
    std::string number;
    std::string upo;
    Failure f;
    if (st.code == 200) {
        number = st.ksefNumber;
        f = client.invoiceUpo(session, st.referenceNumber, &upo);
    } else if (st.code == 440 && !st.originalKsefNumber.empty()) {
        // Already in KSeF: the number it holds, with the UPO of the sesja that brought it.
        number = st.originalKsefNumber;
        const std::string where =
            st.originalSessionReferenceNumber.empty() ? session : st.originalSessionReferenceNumber;
        f = client.invoiceUpoByNumber(where, number, &upo);
    } else {
        o.state = SendState::Rejected;
        o.message = refusalMessage(st.code, st.description, st.details);
        recordRejected(db, id, st.code, o.message);
        return o;
    }
    if (f) {
        o.message = f.message;
        if (!f.transient && f.httpStatus != 401) {
            o.state = SendState::Rejected;
            recordRejected(db, id, f.code, f.message);
        }
        return o;
    }
    std::string acceptedAt = st.code == 200 ? st.acquisitionDate : std::string();
    if (acceptedAt.empty()) {
        acceptedAt = elementText(upo, "DataNadaniaNumeruKSeF");
    }
    const std::string why = recordAccepted(db, id, number, acceptedAt, upo);
    if (!why.empty()) {
        o.state = SendState::Rejected;
        o.message = st.code == 440 ? "KSeF ma już fakturę o tym numerze (numer KSeF " + number +
                                         "), ale w innej treści. " + why
                                   : why;
        recordRejected(db, id, st.code, o.message);
        return o;
    }
    o.state = SendState::Accepted;
    o.message = number;
    return o;
}

Outcome follow(Database& db, Client& client, int id, const SendRecord& rec) {
    InvoiceStatus st;
    if (Failure f = client.waitForInvoice(rec.session, rec.reference, &st)) {
        return {SendState::InProgress, f.message};
    }
    return settle(db, client, id, rec.session, st);
}

void count(BatchResult& r, int id, const Outcome& o) {
    if (o.state == SendState::Accepted) {
        ++r.accepted;
        return;
    }
    if (o.state == SendState::Rejected) {
        ++r.rejected;
    } else {
        ++r.pending;
    }
    r.problems.emplace_back(id, o.message);
}

} // namespace

std::string stateText(SendState state) {
    switch (state) {
    case SendState::InProgress:
        return kInProgress;
    case SendState::Accepted:
        return kAccepted;
    case SendState::Rejected:
        return kRejected;
    case SendState::ToSend:
        break;
    }
    return "do wysłania";
}

SendRecord sendRecord(Database& db, int invoiceId) {
    SendRecord r;
    const Table t = db.query("SELECT stan, sesja, referencja, skrot, offline, kod, opis, numer,"
                             " data_przyjecia, upo FROM ksef_wysylka WHERE fakturaid = ?1",
                             {invoiceId});
    if (t.rows > 0) {
        r.state = stateOf(t.at(1, 0));
        r.session = t.at(1, 1);
        r.reference = t.at(1, 2);
        r.hash = t.at(1, 3);
        r.offline = t.at(1, 4) == "1";
        r.code = t.at(1, 5).empty() ? 0 : std::stoi(t.at(1, 5));
        r.description = t.at(1, 6);
        r.ksefNumber = t.at(1, 7);
        r.acceptedAt = t.at(1, 8);
        r.upo = t.at(1, 9);
    }
    return r;
}

std::vector<int> invoicesInProgress(Database& db) {
    std::vector<int> out;
    const Table t = db.query(
        "SELECT fakturaid FROM ksef_wysylka WHERE stan = ?1 ORDER BY fakturaid", {kInProgress});
    for (int i = 1; i <= t.rows; ++i) {
        out.push_back(std::stoi(t.at(i, 0)));
    }
    return out;
}

ClientConfig clientConfigFrom(Database& db) {
    ClientConfig c;
    c.environment = ksefEnvironment(db);
    c.address = ksefSetting(db, "adres");
    c.caFile = ksefSetting(db, "certyfikat_ca");
    c.nip = nipDigits(db.firstCell("SELECT nip FROM konfiguracja WHERE zrobiona = 1"));
    return c;
}

std::string elementText(const std::string& xml, const std::string& name) {
    const std::regex re("<(?:[A-Za-z_][\\w.-]*:)?" + name + "(?:\\s[^>]*)?>([^<]*)</");
    std::smatch m;
    if (std::regex_search(xml, m, re)) {
        return m[1].str();
    }
    return {};
}

std::string issueDateOf(const std::string& xml) {
    return elementText(xml, "P_1");
}

std::string makeKsefFile(Database& db, int invoiceId, std::string* error) {
    const invoice::Document doc = invoice::gather(db, invoiceId);
    KsefExtras extras;
    extras.generatedAt = kwClock::now();
    extras.systemInfo = std::string("Kwitomat ") + KWITO_VERSION;
    extras.exemptBasis = doc.settings.exemptBasis;
    const KsefResult r = ksefXml(doc, extras);
    if (r.xml.empty()) {
        *error = ksefRefusalText(r, doc);
    }
    return r.xml;
}

BatchResult resumePending(Database& db, Client& client,
                          const std::function<void(const BatchProgress&)>& progress) {
    BatchResult result;
    const std::vector<int> ids = invoicesInProgress(db);
    // The list of a sesja, asked once for all its invoices without a reference.
    std::map<std::string, std::vector<InvoiceStatus>> lists;
    int done = 0;
    for (const int id : ids) {
        SendRecord rec = sendRecord(db, id);
        if (rec.reference.empty()) {
            auto it = lists.find(rec.session);
            if (it == lists.end()) {
                std::vector<InvoiceStatus> list;
                if (Failure f = client.sessionInvoices(rec.session, &list)) {
                    if (f.code != 21173) { // 21173: no such sesja, so nothing of it arrived
                        count(result, id, {SendState::InProgress, f.message});
                        continue;
                    }
                }
                it = lists.emplace(rec.session, std::move(list)).first;
            }
            for (const InvoiceStatus& s : it->second) {
                if (s.invoiceHash == rec.hash) {
                    rec.reference = s.referenceNumber;
                }
            }
            if (rec.reference.empty()) {
                // The request never reached KSeF: sent again with the next batch.
                forgetSending(db, id);
                continue;
            }
            recordReference(db, id, rec.reference);
        }
        const Outcome o = follow(db, client, id, rec);
        count(result, id, o);
        if (progress) {
            progress({++done, static_cast<int>(ids.size()), id, o.state, o.message});
        }
    }
    return result;
}

BatchResult sendBatch(Database& db, Client& client, const std::vector<int>& invoiceIds,
                      const SendOptions& options) {
    BatchResult result = resumePending(db, client);
    const std::string today = options.today.empty() ? kwClock::today() : options.today;
    const int total = static_cast<int>(invoiceIds.size());
    int done = 0;
    auto report = [&](int id, SendState state, const std::string& message) {
        if (options.progress) {
            options.progress({done, total, id, state, message});
        }
    };

    std::vector<int> toSend;
    for (const int id : invoiceIds) {
        const SendRecord rec = sendRecord(db, id);
        if (rec.state == SendState::Accepted || rec.state == SendState::InProgress) {
            ++done;
            report(id, rec.state, rec.state == SendState::Accepted ? rec.ksefNumber : "");
            continue;
        }
        toSend.push_back(id);
    }
    if (toSend.empty()) {
        return result;
    }
    if (Failure f = client.openSession()) {
        result.failure = f;
        return result;
    }
    const std::string session = client.sessionReference();
    std::vector<int> sent;
    for (const int id : toSend) {
        if (options.cancel != nullptr && options.cancel->load()) {
            result.cancelled = true;
            break;
        }
        std::string error;
        // An offline invoice KSeF rejected goes again only as its technical correction: the
        // buyer's printed codes name the rejected file, which the correction must point to.
        const OfflineRecord off = offlineRecord(db, id);
        const SendRecord before = sendRecord(db, id);
        if (off.found && off.korygowana.empty() && before.state == SendState::Rejected &&
            before.offline) {
            ++done;
            result.problems.emplace_back(id, kNeedsTechnicalCorrection);
            report(id, SendState::Rejected, kNeedsTechnicalCorrection);
            continue;
        }
        std::string xml;
        if (options.fileFor) {
            xml = options.fileFor(id, &error);
        } else {
            xml = ksefRecord(db, id).plik;
            if (xml.empty()) {
                xml = makeKsefFile(db, id, &error);
            }
        }
        if (xml.empty()) {
            ++done;
            result.problems.emplace_back(id, error);
            report(id, SendState::ToSend, error);
            continue;
        }
        // The kept file is the one sent: its hash is the one of the verification code.
        if (ksefRecord(db, id).plik != xml && ksefKeepFile(db, id, xml, &error) != SQLITE_OK) {
            ++done;
            result.problems.emplace_back(id, "Nie udało się zapisać pliku KSeF: " + error);
            report(id, SendState::ToSend, result.problems.back().second);
            continue;
        }
        if (!off.korygowana.empty() && sha256Base64(xml) == off.korygowana) {
            ++done;
            result.problems.emplace_back(id, kSameFileAsRejected);
            report(id, SendState::Rejected, kSameFileAsRejected);
            continue;
        }
        const std::string issued = issueDateOf(xml);
        // An invoice issued offline goes as such even on its issue day.
        const bool offline = (!issued.empty() && issued < today) || off.found;
        if (recordSending(db, id, session, xml, offline, &error) != SQLITE_OK) {
            // Without the trace nothing leaves.
            result.failure.message = "Nie udało się zapisać stanu wysyłki w bazie: " + error;
            break;
        }
        std::string reference;
        if (Failure f = client.sendInvoice(xml, offline, &reference, off.korygowana)) {
            if (f.transient || f.httpStatus == 401) {
                // It may have arrived: the next send asks the sesja's list.
                ++result.pending;
                result.problems.emplace_back(id, f.message);
                result.failure = f;
                break;
            }
            ++done;
            recordRejected(db, id, f.code, f.message);
            ++result.rejected;
            result.problems.emplace_back(id, f.message);
            report(id, SendState::Rejected, f.message);
            continue;
        }
        recordReference(db, id, reference);
        sent.push_back(id);
        report(id, SendState::InProgress, "");
    }
    for (const int id : sent) {
        const Outcome o = follow(db, client, id, sendRecord(db, id));
        count(result, id, o);
        ++done;
        report(id, o.state, o.message);
    }
    // What matters is kept already; a sesja left open closes by itself.
    client.closeSession();
    return result;
}

} // namespace ksef
