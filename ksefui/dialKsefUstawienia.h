#pragma once

// "Ustawienia KSeF": where invoices go (the environment, or an own address with its CA file),
// the company's NIP as the context, the KSeF token typed masked, and "Sprawdź połączenie".
// The environment and the address are settings of the database file; the token goes to the
// token store (the desktop's secret store, or a 0600 file), never to the database. The check
// runs on a thread of its own; its answer comes back as a message. The window deletes itself
// when it closes.
//
// Below, the seller's KSeF certificate of type Offline, which signs the second code of an
// invoice issued offline: its serial, subject and validity, the files it is read from (PEM or
// PKCS#12, the key in the same file or its own) with the password typed masked, and the
// buttons that load it (or replace the one kept) and remove it. Loading and removing act at
// once: the certificate goes to the settings, its key to the secret store, never the database.

#include <string>
#include <thread>

#include "platform/kit.h"

class Database;

class dialKsefUstawienia : public kw::Window {
public:
    // dataFolder: the folder of the database file (the token's file when no secret store
    // runs). Builds and shows the window.
    dialKsefUstawienia(Database* db, std::string dataFolder);
    ~dialKsefUstawienia() override;

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    kw::MenuField* srodowisko = nullptr;
    kw::TextControl* adres = nullptr;
    kw::TextControl* certyfikat = nullptr;
    kw::Button* but_ca = nullptr;
    kw::TextControl* nip = nullptr;
    kw::TextControl* token = nullptr;
    kw::StringView* tokenNote = nullptr;
    kw::Button* but_check = nullptr;
    kw::TextView* result = nullptr;
    kw::Button* but_cancel = nullptr;
    kw::Button* but_save = nullptr;

    kw::TextView* certDetails = nullptr;
    kw::TextControl* certFile = nullptr;
    kw::Button* but_certFile = nullptr;
    kw::TextControl* keyFile = nullptr;
    kw::Button* but_keyFile = nullptr;
    kw::TextControl* certPassword = nullptr;
    kw::Button* but_certLoad = nullptr;
    kw::Button* but_certRemove = nullptr;

    // Brings the certificate's section forward ("Opcje" → "Certyfikat offline KSeF…").
    void focusCertificate();

private:
    int chosen() const { return env_; }
    void choose(int env);
    void chooseCa();
    void check();
    // Stores the settings and a typed token; false (the user told why) when it cannot.
    bool store();
    void showTokenNote();
    // The offline certificate's section (dialKsefUstawieniaOffline.cpp).
    float buildCertificate(kw::View* root, float top, float divider);
    void showCertificate();
    void chooseCertFile(bool key);
    void loadCertificate();
    void removeCertificate();

    Database* db_;
    std::string folder_;
    int env_ = 0;
    std::thread check_;
    bool checking_ = false;
};
