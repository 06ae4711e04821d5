#!/usr/bin/python3
"""A stand-in of KSeF API 2.0 for the tests, on 127.0.0.1 over HTTPS.

It makes a CA of its own at start (written to <dir>/ca.pem), serves the endpoints the program
uses at the paths of the Ministry's open-api.json, and checks every request body against that
document's schemas: a body that does not conform gets 400 and is listed as a violation, which
the tests check is empty. Its own RSA key pairs are served as the public keys; invoices are
decrypted and validated against the FA(3) schema; duplicates and an issue date after the day
of receipt are refused as KSeF refuses them; the KSeF numbers carry a valid CRC-8; the UPO is
checked against its schema before it is given out. A technical correction of an offline invoice
(hashOfCorrectedInvoice) is taken only as offline/korekta-techniczna.md describes it: with
offline mode, for an offline invoice it rejected, not yet corrected, with the same seller, kind
and number.

Faults are scripted through /_standin/script (outside the API's paths): 401 once, 429 with
Retry-After, 500, a slow answer, a rotated key, a refused invoice.

Started as: standin.py --dir DIR --openapi open-api.json --fa3 KSEF_DIR --upo-xsd upo.xsd
            --nip NIP --token TOKEN
It prints "READY <port>" when it listens.
"""

import argparse
import base64
import copy
import datetime
import hashlib
import json
import os
import re
import secrets
import ssl
import sys
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, unquote

ARGS = None
etree = None  # lxml, imported once the catalog is set


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


def iso(dt):
    u = dt.astimezone(datetime.timezone.utc)
    return u.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d+00:00" % (u.microsecond // 1000)


def b64(data):
    return base64.b64encode(data).decode()


def sha_b64(data):
    return b64(hashlib.sha256(data).digest())


def crc8(text):
    crc = 0
    for byte in text.encode():
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return "%02X" % crc


def reference(kind):
    day = datetime.date.today().strftime("%Y%m%d")
    return "%s-%s-%s-%s-%s" % (day, kind, secrets.token_hex(5).upper(),
                               secrets.token_hex(5).upper(), secrets.token_hex(1).upper())


# --- Crypto -------------------------------------------------------------------------------

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives import padding as sympadding
from cryptography.x509.oid import NameOID

OAEP = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(),
                    label=None)


def make_cert(subject, key, issuer_name, issuer_key, valid_from, valid_to, ca=False, ip=None):
    b = (x509.CertificateBuilder()
         .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject)]))
         .issuer_name(issuer_name)
         .public_key(key.public_key())
         .serial_number(x509.random_serial_number())
         .not_valid_before(valid_from)
         .not_valid_after(valid_to)
         .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ip:
        import ipaddress
        b = b.add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address(ip)),
                                                          x509.DNSName("localhost")]),
                            critical=False)
    return b.sign(issuer_key, hashes.SHA256())


class EncryptionKey:
    def __init__(self, usage):
        self.usage = usage
        self.key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        start = now_utc() - datetime.timedelta(minutes=5)
        self.valid_from = start
        self.valid_to = start + datetime.timedelta(days=365)
        name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "KSeF stand-in " + usage)])
        self.cert = make_cert("KSeF stand-in " + usage, self.key, name, self.key, start,
                              self.valid_to)
        der = self.cert.public_bytes(serialization.Encoding.DER)
        spki = self.key.public_key().public_bytes(serialization.Encoding.DER,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo)
        self.der_b64 = b64(der)
        self.key_id = sha_b64(spki)
        self.cert_id = b64(hashlib.sha256(der).digest()[:16])

    def listed(self):
        return {"certificate": self.der_b64, "certificateId": self.cert_id,
                "publicKeyId": self.key_id, "validFrom": iso(self.valid_from),
                "validTo": iso(self.valid_to), "usage": [self.usage]}

    def decrypt(self, data):
        return self.key.decrypt(data, OAEP)


# --- The open-api document ----------------------------------------------------------------

import jsonschema
from jsonschema import Draft7Validator, FormatChecker, RefResolver

FORMATS = FormatChecker()


@FORMATS.checks("byte")
def _is_byte(value):
    if not isinstance(value, str):
        return True
    try:
        base64.b64decode(value, validate=True)
        return True
    except Exception:
        return False


@FORMATS.checks("date-time")
def _is_date_time(value):
    if not isinstance(value, str):
        return True
    return re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$", value) is not None


def openapi_to_jsonschema(node, strict):
    """OpenAPI 3.0's nullable made JSON Schema; with strict, unknown properties refused."""
    if isinstance(node, list):
        return [openapi_to_jsonschema(n, strict) for n in node]
    if not isinstance(node, dict):
        return node
    out = {k: openapi_to_jsonschema(v, strict) for k, v in node.items()
           if k not in ("example", "examples", "description")}
    if strict and "properties" in out and "additionalProperties" not in out:
        out["additionalProperties"] = False
    if out.pop("nullable", False):
        if "enum" in out:
            out["enum"] = list(out["enum"]) + [None]
        if "type" in out:
            out["type"] = [out["type"], "null"]
        else:
            return {"anyOf": [{"type": "null"}, out]}
    return out


class Api:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.doc = json.load(f)
        self.strict = openapi_to_jsonschema(self.doc, True)
        self.lenient = openapi_to_jsonschema(self.doc, False)
        self._validators = {}
        self.routes = []
        for template, ops in self.doc["paths"].items():
            pattern = "^" + re.sub(r"\\\{(\w+)\\\}", r"(?P<\1>[^/]+)", re.escape(template)) + "$"
            literal = len([s for s in template.split("/") if s and "{" not in s])
            for method in ops:
                self.routes.append((method.upper(), template, re.compile(pattern), literal))
        self.routes.sort(key=lambda r: -r[3])

    def match(self, method, path):
        for m, template, rx, _ in self.routes:
            if m == method:
                hit = rx.match(path)
                if hit:
                    return template, {k: unquote(v) for k, v in hit.groupdict().items()}
        return None, None

    def op(self, method, template):
        return self.doc["paths"][template][method.lower()]

    def check_request(self, method, template, body):
        """Errors of the body against the operation's schema; [] when it conforms."""
        op = self.op(method, template)
        rb = op.get("requestBody")
        if rb is None:
            return [] if not body else ["the operation takes no body"]
        try:
            value = json.loads(body.decode("utf-8"))
        except Exception as e:
            return ["not JSON: %s" % e]
        schema = self.strict["paths"][template][method.lower()]["requestBody"]["content"][
            "application/json"]["schema"]
        return self._errors(schema, self.strict, value)

    def check_query(self, method, template, query):
        """Errors of the query string against the operation's query parameters."""
        from urllib.parse import parse_qsl
        known = {p["name"]: p.get("schema", {}) for p in self.op(method, template).get(
            "parameters", []) if p.get("in") == "query"}
        errors = []
        for name, value in parse_qsl(query, keep_blank_values=True):
            if name not in known:
                errors.append("query parameter %s is not documented" % name)
                continue
            schema = known[name]
            if schema.get("type") == "integer":
                try:
                    value = int(value)
                except ValueError:
                    errors.append("query parameter %s is not an integer" % name)
                    continue
            errors += self._errors(schema, self.lenient, value)
        return errors

    def check_response(self, method, template, status, ctype, body):
        op = self.lenient["paths"][template][method.lower()]
        resp = op["responses"].get(str(status))
        if resp is None:
            return ["status %d is not documented for %s %s" % (status, method, template)]
        content = resp.get("content")
        if not content:
            return [] if not body else ["a body where none is documented"]
        if ctype not in content:
            return ["content type %s not documented" % ctype]
        if ctype == "application/xml":
            return []
        return self._errors(content[ctype]["schema"], self.lenient, json.loads(body))

    def _errors(self, schema, root, value):
        # One validator per schema: building one walks the whole document.
        key = (id(schema), id(root))
        v = self._validators.get(key)
        if v is None:
            v = Draft7Validator(schema, resolver=RefResolver("", root), format_checker=FORMATS)
            self._validators[key] = v
        return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path), e.message)
                for e in v.iter_errors(value)]


# --- State --------------------------------------------------------------------------------

class State:
    def __init__(self):
        self.lock = threading.RLock()
        self.keys = {"KsefTokenEncryption": EncryptionKey("KsefTokenEncryption"),
                     "SymmetricKeyEncryption": EncryptionKey("SymmetricKeyEncryption")}
        self.retired = []
        self.challenges = {}   # challenge -> timestampMs
        self.auths = {}        # reference -> dict
        self.access = {}       # token -> expiry
        self.refresh = {}      # token -> auth reference
        self.sessions = {}     # reference -> dict
        self.invoices = []     # every accepted invoice, as the state endpoint reports it
        self.by_identity = {}  # (nip, kind, number) -> (ksefNumber, session reference)
        self.rejected_offline = {}  # invoiceHash -> the entry of an offline invoice refused
        self.corrected = {}    # invoiceHash of a rejected one -> KSeF number of its correction
        self.faults = []
        self.violations = []
        self.requests = []     # (method, template, status)
        self.server_seconds = 0.0
        self.processing_polls = 1
        self.today = None
        self.counter = 0


STATE = State()
API = None
FA3 = None
UPO = None
FA_NS = "http://crd.gov.pl/wzor/2025/06/25/13775/"
UPO_NS = "http://upo.schematy.mf.gov.pl/KSeF/v4-3"


def today():
    return STATE.today or datetime.date.today().isoformat()


def take_fault(method, template):
    """The first scripted fault for this operation, used up as it says."""
    with STATE.lock:
        for f in STATE.faults:
            when = f.get("when", "*")
            if when != "*" and when != method + " " + template:
                continue
            if f.get("skip", 0) > 0:
                f["skip"] -= 1
                continue
            f["times"] = f.get("times", 1) - 1
            if f["times"] <= 0:
                STATE.faults.remove(f)
            return f
    return None


class Refusal(Exception):
    def __init__(self, status, code=0, description="", details=None, headers=None, body=None):
        super().__init__(description)
        self.status = status
        self.code = code
        self.description = description
        self.details = details or []
        self.headers = headers or {}
        self.body = body


def exception_body(code, description, details):
    return {"exception": {"exceptionDetailList": [{"exceptionCode": code,
                                                   "exceptionDescription": description,
                                                   "details": details}],
                          "referenceNumber": None, "serviceCode": secrets.token_hex(8),
                          "serviceCtx": "standin", "serviceName": "KSeF stand-in",
                          "timestamp": iso(now_utc())}}


def unauthorized(detail):
    return Refusal(401, body=("application/problem+json",
                              {"title": "Unauthorized", "status": 401, "detail": detail,
                               "timestamp": iso(now_utc())}))


def bearer(headers):
    h = headers.get("Authorization", "")
    return h[7:] if h.startswith("Bearer ") else None


def need_access(headers):
    token = bearer(headers)
    with STATE.lock:
        expiry = STATE.access.get(token)
    if expiry is None or expiry < time.time():
        raise unauthorized("Brak ważnego tokenu dostępu.")


# --- Operations ---------------------------------------------------------------------------

def op_public_keys(p, body, headers):
    with STATE.lock:
        return 200, [k.listed() for k in STATE.keys.values()]


def op_challenge(p, body, headers):
    challenge = reference("CR")
    ts = int(time.time() * 1000)
    with STATE.lock:
        STATE.challenges[challenge] = ts
    return 200, {"challenge": challenge,
                 "timestamp": iso(datetime.datetime.fromtimestamp(ts / 1000, datetime.timezone.utc)),
                 "timestampMs": ts, "clientIp": "127.0.0.1"}


def current_key(usage, key_id):
    with STATE.lock:
        key = STATE.keys[usage]
    if key_id is not None and key_id != key.key_id:
        raise Refusal(400, 21470,
                      "Przesłany identyfikator klucza jest nieznany lub wskazuje na wycofany klucz.",
                      ["Klucz o identyfikatorze %s nie jest wspierany." % key_id])
    return key


def op_ksef_token(p, body, headers):
    rq = json.loads(body)
    key = current_key("KsefTokenEncryption", rq.get("publicKeyId"))
    with STATE.lock:
        ts = STATE.challenges.pop(rq["challenge"], None)
    if ts is None:
        raise Refusal(400, 21111, "Nieprawidłowe wyzwanie autoryzacyjne.")
    encrypted = base64.b64decode(rq["encryptedToken"])
    status = {"code": 200, "description": "Uwierzytelnianie zakończone sukcesem"}
    try:
        plain = key.decrypt(encrypted).decode("utf-8")
        token, _, stamp = plain.rpartition("|")
    except Exception:
        token, stamp = None, None
    if token != ARGS.token:
        status = {"code": 450, "description": "Uwierzytelnianie zakończone niepowodzeniem z "
                  "powodu błędnego tokenu", "details": ["Nieprawidłowy token"]}
    elif stamp != str(ts):
        status = {"code": 450, "description": "Uwierzytelnianie zakończone niepowodzeniem z "
                  "powodu błędnego tokenu", "details": ["Nieprawidłowy czas tokena"]}
    elif rq["contextIdentifier"] != {"type": "Nip", "value": ARGS.nip}:
        status = {"code": 415, "description": "Uwierzytelnianie zakończone niepowodzeniem",
                  "details": ["Brak przypisanych uprawnień"]}
    ref = reference("AU")
    auth_token = secrets.token_urlsafe(32)
    with STATE.lock:
        STATE.auths[ref] = {"token": auth_token, "status": status, "polls": 0,
                            "redeemed": False, "hash": sha_b64(encrypted)}
    return 202, {"referenceNumber": ref,
                 "authenticationToken": {"token": auth_token,
                                         "validUntil": iso(now_utc() + datetime.timedelta(minutes=15))}}


def auth_of(headers, ref=None):
    token = bearer(headers)
    with STATE.lock:
        for r, a in STATE.auths.items():
            if a["token"] == token and (ref is None or r == ref):
                return r, a
    raise unauthorized("Nieprawidłowy token uwierzytelniania.")


def op_auth_status(p, body, headers):
    ref, a = auth_of(headers, p["referenceNumber"])
    with STATE.lock:
        a["polls"] += 1
        status = a["status"] if a["polls"] > 1 else {"code": 100,
                                                      "description": "Uwierzytelnianie w toku"}
    return 200, {"startDate": iso(now_utc()), "authenticationMethod": "Token",
                 "authenticationMethodInfo": {"category": "Token", "code": "token.ksef",
                                              "displayName": "Token KSeF"},
                 "status": status}


def new_access(ref):
    access = secrets.token_urlsafe(32)
    with STATE.lock:
        STATE.access[access] = time.time() + 900
    return {"token": access, "validUntil": iso(now_utc() + datetime.timedelta(minutes=15))}


def op_redeem(p, body, headers):
    ref, a = auth_of(headers)
    with STATE.lock:
        if a["status"]["code"] != 200 or a["redeemed"]:
            raise Refusal(400, 21301, "Brak autoryzacji.",
                          ["Tokeny zostały już pobrane albo uwierzytelnienie nie powiodło się."])
        a["redeemed"] = True
        refresh = secrets.token_urlsafe(32)
        STATE.refresh[refresh] = ref
    return 200, {"accessToken": new_access(ref),
                 "refreshToken": {"token": refresh,
                                  "validUntil": iso(now_utc() + datetime.timedelta(days=7))}}


def op_refresh(p, body, headers):
    with STATE.lock:
        ref = STATE.refresh.get(bearer(headers))
    if ref is None:
        raise unauthorized("Nieprawidłowy token odświeżający.")
    return 200, {"accessToken": new_access(ref)}


def session_of(ref, must_be_open=False):
    with STATE.lock:
        s = STATE.sessions.get(ref)
    if s is None:
        raise Refusal(400, 21173, "Brak sesji o wskazanym numerze referencyjnym.",
                      ["Sesja o numerze referencyjnym %s nie została odnaleziona." % ref])
    if must_be_open and s["closed"]:
        raise Refusal(400, 21180, "Status sesji nie pozwala na wykonanie operacji.",
                      ["Status sesji 170 uniemożliwia wysyłkę faktur."])
    return s


def op_open_session(p, body, headers):
    need_access(headers)
    rq = json.loads(body)
    if rq["formCode"] != {"systemCode": "FA (3)", "schemaVersion": "1-0E", "value": "FA"}:
        raise Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                      ["Wskazany kod formularza nie jest wspierany."])
    enc = rq["encryption"]
    key = current_key("SymmetricKeyEncryption", enc.get("publicKeyId"))
    try:
        sym = key.decrypt(base64.b64decode(enc["encryptedSymmetricKey"]))
    except Exception:
        sym = b""
    iv = base64.b64decode(enc["initializationVector"])
    if len(sym) != 32 or len(iv) != 16:
        raise Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                      ["Błąd odszyfrowania dostarczonego klucza."])
    ref = reference("SO")
    with STATE.lock:
        STATE.sessions[ref] = {"key": sym, "iv": iv, "closed": False, "invoices": {},
                               "order": [], "created": now_utc()}
    return 201, {"referenceNumber": ref,
                 "validUntil": iso(now_utc() + datetime.timedelta(hours=12))}


def text_of(doc, name):
    found = doc.xpath("//*[local-name()=$n]", n=name)
    return found[0].text if found else None


def process_invoice(session_ref, s, plain, rq, refuse):
    """The verdict of KSeF on one decrypted invoice."""
    entry = {"referenceNumber": reference("EE"), "invoiceHash": rq["invoiceHash"],
             "offlineMode": rq.get("offlineMode", False), "invoicingDate": iso(now_utc()),
             "polls": 0, "xml": plain}
    try:
        if plain.startswith(b"\xef\xbb\xbf"):
            raise ValueError("Plik zawiera znacznik BOM.")
        doc = etree.fromstring(plain, etree.XMLParser(resolve_entities=False, no_network=True))
        if not FA3.validate(doc):
            raise ValueError(str(FA3.error_log.last_error))
    except Exception as e:
        entry["status"] = {"code": 430, "description": "Błąd weryfikacji pliku faktury",
                           "details": [str(e)[:500]]}
        return entry
    nip = doc.xpath("//*[local-name()='Podmiot1']/*[local-name()='DaneIdentyfikacyjne']"
                    "/*[local-name()='NIP']")[0].text
    kind = text_of(doc, "RodzajFaktury")
    number = text_of(doc, "P_2")
    issued = text_of(doc, "P_1")
    entry.update({"invoiceNumber": number, "nip": nip, "issued": issued, "kind": kind})
    corrected = rq.get("hashOfCorrectedInvoice")
    if corrected:
        # A technical correction mends the file only: the same seller, kind and number.
        with STATE.lock:
            original = STATE.rejected_offline.get(corrected, {})
        if (original.get("nip"), original.get("kind"), original.get("invoiceNumber")) != \
                (nip, kind, number):
            entry["status"] = {"code": 450,
                               "description": "Błąd weryfikacji semantyki dokumentu faktury",
                               "details": ["Korekta techniczna nie może zmieniać sprzedawcy, "
                                           "rodzaju ani numeru faktury korygowanej (%s)."
                                           % original.get("invoiceNumber")]}
            return entry
    if refuse:
        entry["status"] = {"code": 450, "description": "Błąd weryfikacji semantyki dokumentu faktury",
                           "details": [refuse]}
        return entry
    if issued > today():
        entry["status"] = {"code": 450, "description": "Błąd weryfikacji semantyki dokumentu faktury",
                           "details": ["Data wystawienia faktury (P_1) nie może być późniejsza "
                                       "niż data przyjęcia dokumentu do systemu KSeF."]}
        return entry
    with STATE.lock:
        held = STATE.by_identity.get((nip, kind, number))
        if held is not None:
            entry["status"] = {"code": 440, "description": "Duplikat faktury",
                               "details": ["Duplikat faktury. Faktura o numerze KSeF: %s została "
                                           "już prawidłowo przesłana do systemu w sesji: %s"
                                           % held],
                               "extensions": {"originalSessionReferenceNumber": held[1],
                                              "originalKsefNumber": held[0]}}
            return entry
        STATE.counter += 1
        body = "%s-%s-%012X" % (nip, today().replace("-", ""),
                                (secrets.randbits(24) << 24) | STATE.counter)
        ksef_number = body + "-" + crc8(body)
        STATE.by_identity[(nip, kind, number)] = (ksef_number, session_ref)
        entry.update({"ksefNumber": ksef_number, "acquisitionDate": iso(now_utc()),
                      "status": {"code": 200, "description": "Sukces"}})
        if corrected:
            STATE.corrected[corrected] = ksef_number
        entry["upo"] = make_upo(session_ref, entry)
        STATE.invoices.append({"ksefNumber": ksef_number, "invoiceNumber": number, "nip": nip,
                               "invoiceHash": rq["invoiceHash"], "session": session_ref,
                               "offlineMode": entry["offlineMode"], "issued": issued,
                               "sha256": hashlib.sha256(plain).hexdigest(),
                               "hashOfCorrectedInvoice": corrected})
    return entry


def check_technical_correction(rq):
    """The refusals of a technical correction that KSeF gives when it is sent."""
    corrected = rq.get("hashOfCorrectedInvoice")
    if not corrected:
        return
    if not rq.get("offlineMode", False):
        raise Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                      ["Korekta techniczna jest wysyłana w trybie offline (offlineMode: true)."])
    with STATE.lock:
        accepted = any(i["invoiceHash"] == corrected for i in STATE.invoices)
        done = corrected in STATE.corrected
        known = corrected in STATE.rejected_offline
    if accepted:
        raise Refusal(400, 21167, "Status faktury nie pozwala na korektę techniczną.",
                      ["Nie można wysłać korekty technicznej do prawidłowo przetworzonej faktury."])
    if done:
        raise Refusal(400, 21166, "Korekta techniczna niedostępna.",
                      ["Faktura posiada już przetworzoną prawidłowo korektę techniczną."])
    if not known:
        raise Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                      ["Nie znaleziono odrzuconej faktury offline o skrócie %s." % corrected])
    if corrected == rq["invoiceHash"]:
        raise Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                      ["Korekta techniczna ma ten sam skrót co faktura korygowana."])


def make_upo(session_ref, e):
    root = etree.Element("{%s}Potwierdzenie" % UPO_NS, nsmap={None: UPO_NS})
    def add(parent, tag, text=None):
        el = etree.SubElement(parent, "{%s}%s" % (UPO_NS, tag))
        if text is not None:
            el.text = text
        return el
    add(root, "NazwaPodmiotuPrzyjmujacego", "Ministerstwo Finansów")
    add(root, "NumerReferencyjnySesji", session_ref)
    u = add(root, "Uwierzytelnienie")
    add(add(u, "IdKontekstu"), "Nip", ARGS.nip)
    add(u, "SkrotDokumentuUwierzytelniajacego", sha_b64(session_ref.encode()))
    add(root, "NazwaStrukturyLogicznej", "Schemat_FA(3)_v1-0E.xsd")
    add(root, "KodFormularza", "FA (3)")
    d = add(root, "Dokument")
    add(d, "NipSprzedawcy", e["nip"])
    add(d, "NumerKSeFDokumentu", e["ksefNumber"])
    add(d, "NumerFaktury", e["invoiceNumber"])
    add(d, "DataWystawieniaFaktury", e["issued"])
    add(d, "DataPrzeslaniaDokumentu", e["invoicingDate"])
    add(d, "DataNadaniaNumeruKSeF", e["acquisitionDate"])
    add(d, "SkrotDokumentu", e["invoiceHash"])
    add(d, "TrybWysylki", "Offline" if e["offlineMode"] else "Online")
    if not UPO.validate(root):
        violation("UPO", "the UPO made does not validate: %s" % UPO.error_log.last_error)
    return etree.tostring(root, xml_declaration=True, encoding="utf-8")




def op_send_invoice(p, body, headers):
    need_access(headers)
    s = session_of(p["referenceNumber"], must_be_open=True)
    rq = json.loads(body)
    check_technical_correction(rq)
    content = base64.b64decode(rq["encryptedInvoiceContent"])
    if len(content) != rq["encryptedInvoiceSize"]:
        raise Refusal(400, 21402, "Nieprawidłowy rozmiar pliku.",
                      ["Długość treści nie zgadza się z rozmiarem pliku."])
    if sha_b64(content) != rq["encryptedInvoiceHash"]:
        raise Refusal(400, 21403, "Nieprawidłowy skrót pliku.",
                      ["Skrót treści nie zgadza się ze skrótem pliku."])
    try:
        d = Cipher(algorithms.AES(s["key"]), modes.CBC(s["iv"])).decryptor()
        padded = d.update(content) + d.finalize()
        u = sympadding.PKCS7(128).unpadder()
        plain = u.update(padded) + u.finalize()
    except Exception:
        plain = None
    if plain is None or len(plain) != rq["invoiceSize"] or sha_b64(plain) != rq["invoiceHash"]:
        entry = {"referenceNumber": reference("EE"), "invoiceHash": rq["invoiceHash"],
                 "offlineMode": rq.get("offlineMode", False), "invoicingDate": iso(now_utc()),
                 "polls": 0, "status": {"code": 435, "description": "Błąd odszyfrowania pliku"}}
    else:
        fault = take_fault("PROCESS", "invoice")
        entry = process_invoice(p["referenceNumber"], s, plain, rq,
                                fault.get("reason", "Faktura odrzucona.") if fault else None)
    with STATE.lock:
        if entry["offlineMode"] and entry["status"]["code"] != 200:
            STATE.rejected_offline[rq["invoiceHash"]] = entry
        s["order"].append(entry["referenceNumber"])
        entry["ordinalNumber"] = len(s["order"])
        s["invoices"][entry["referenceNumber"]] = entry
    return 202, {"referenceNumber": entry["referenceNumber"]}


def status_view(e):
    out = {"ordinalNumber": e["ordinalNumber"], "referenceNumber": e["referenceNumber"],
           "invoiceHash": e["invoiceHash"], "invoicingDate": e["invoicingDate"],
           "invoicingMode": "Offline" if e["offlineMode"] else "Online"}
    if e["polls"] <= STATE.processing_polls - 1:
        out["status"] = {"code": 150, "description": "Trwa przetwarzanie"}
        return out
    out["status"] = e["status"]
    if e.get("invoiceNumber"):
        out["invoiceNumber"] = e["invoiceNumber"]
    if e.get("ksefNumber"):
        out["ksefNumber"] = e["ksefNumber"]
        out["acquisitionDate"] = e["acquisitionDate"]
    return out


def op_invoice_status(p, body, headers):
    need_access(headers)
    s = session_of(p["referenceNumber"])
    with STATE.lock:
        e = s["invoices"].get(p["invoiceReferenceNumber"])
        if e is None:
            raise Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                          ["Faktura o numerze referencyjnym %s nie została odnaleziona."
                           % p["invoiceReferenceNumber"]])
        view = status_view(e)
        e["polls"] += 1
    return 200, view


def op_session_invoices(p, body, headers):
    need_access(headers)
    s = session_of(p["referenceNumber"])
    with STATE.lock:
        views = []
        for ref in s["order"]:
            e = s["invoices"][ref]
            e["polls"] = max(e["polls"], STATE.processing_polls)
            views.append(status_view(e))
    return 200, {"invoices": views}


def op_upo(p, body, headers):
    need_access(headers)
    s = session_of(p["referenceNumber"])
    with STATE.lock:
        if "ksefNumber" in p:
            found = [e for e in s["invoices"].values() if e.get("ksefNumber") == p["ksefNumber"]]
        else:
            found = [s["invoices"][p["invoiceReferenceNumber"]]] \
                if p["invoiceReferenceNumber"] in s["invoices"] else []
    if not found or "upo" not in found[0]:
        raise Refusal(400, 21178, "Nie znaleziono UPO dla podanych kryteriów.")
    return 200, ("application/xml", found[0]["upo"])


def op_close(p, body, headers):
    need_access(headers)
    s = session_of(p["referenceNumber"], must_be_open=True)
    with STATE.lock:
        s["closed"] = True
    return 204, None


def op_session_status(p, body, headers):
    need_access(headers)
    s = session_of(p["referenceNumber"])
    with STATE.lock:
        entries = list(s["invoices"].values())
    ok = len([e for e in entries if e["status"]["code"] == 200])
    status = {"code": 170 if s["closed"] else 100,
              "description": "Sesja interaktywna zamknięta" if s["closed"]
              else "Sesja interaktywna otwarta"}
    return 200, {"status": status, "dateCreated": iso(s["created"]), "dateUpdated": iso(now_utc()),
                 "invoiceCount": len(entries), "successfulInvoiceCount": ok,
                 "failedInvoiceCount": len(entries) - ok}


OPERATIONS = {
    ("GET", "/security/public-key-certificates"): op_public_keys,
    ("POST", "/auth/challenge"): op_challenge,
    ("POST", "/auth/ksef-token"): op_ksef_token,
    ("GET", "/auth/{referenceNumber}"): op_auth_status,
    ("POST", "/auth/token/redeem"): op_redeem,
    ("POST", "/auth/token/refresh"): op_refresh,
    ("POST", "/sessions/online"): op_open_session,
    ("POST", "/sessions/online/{referenceNumber}/invoices"): op_send_invoice,
    ("POST", "/sessions/online/{referenceNumber}/close"): op_close,
    ("GET", "/sessions/{referenceNumber}"): op_session_status,
    ("GET", "/sessions/{referenceNumber}/invoices"): op_session_invoices,
    ("GET", "/sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}"): op_invoice_status,
    ("GET", "/sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}/upo"): op_upo,
    ("GET", "/sessions/{referenceNumber}/invoices/ksef/{ksefNumber}/upo"): op_upo,
}


# Purchase invoices, served by a module of their own.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import purchases  # noqa: E402

purchases.register(sys.modules[__name__])


def violation(where, what):
    with STATE.lock:
        STATE.violations.append("%s: %s" % (where, what))


def rotate(usage):
    with STATE.lock:
        STATE.retired.append(STATE.keys[usage])
        STATE.keys[usage] = EncryptionKey(usage)


# --- HTTP ---------------------------------------------------------------------------------

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go as separate writes: without this each answer waits for a
        # delayed acknowledgement.
        import socket
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, fmt, *args):
        pass  # requests carry tokens: nothing is logged

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def send(self, status, ctype, payload, headers=None):
        data = b""
        if payload is not None:
            data = payload if isinstance(payload, bytes) else json.dumps(
                payload, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        if payload is not None:
            self.send_header("Content-Type", ctype + ("; charset=utf-8" if "json" in ctype else ""))
        self.send_header("Content-Length", str(len(data)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def handle_any(self, method):
        started = time.perf_counter()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urlsplit(self.path)
        if url.path.startswith("/_standin/"):
            return self.control(method, url.path, body)
        if not url.path.startswith("/v2/"):
            return self.send(404, "application/json", {"error": "not an API path"})
        template, params = API.match(method, url.path[3:])
        if template is None or (method, template) not in OPERATIONS:
            violation(method + " " + url.path, "no such operation in open-api.json")
            return self.send(404, "application/json", {"error": "no such operation"})
        query_errors = API.check_query(method, template, url.query)
        if query_errors:
            violation("%s %s" % (method, template), "; ".join(query_errors))
            return self.send(400, "application/json", exception_body(
                21405, "Błąd walidacji danych wejściowych.", query_errors[:5]))
        # The query's values reach the operations as "_name" beside the path's.
        from urllib.parse import parse_qsl
        params.update({"_" + k: v for k, v in parse_qsl(url.query)})
        status, ctype, payload, extra = self.run_operation(method, template, params, body)
        if status != 400 or not getattr(self, "_nonconforming", False):
            if payload is not None and ctype != "application/xml":
                problems = API.check_response(method, template, status, ctype,
                                              json.dumps(payload))
            else:
                problems = API.check_response(method, template, status, ctype, payload)
            for pr in problems:
                violation("response of %s %s" % (method, template), pr)
        with STATE.lock:
            STATE.requests.append((method, template, status))
            STATE.server_seconds += time.perf_counter() - started
        fault = extra.pop("_slow", None)
        if fault:
            time.sleep(fault)
        self.send(status, ctype or "application/json", payload, extra)

    def run_operation(self, method, template, params, body):
        self._nonconforming = False
        errors = API.check_request(method, template, body)
        if errors:
            self._nonconforming = True
            violation("%s %s" % (method, template), "; ".join(errors))
            return 400, "application/json", exception_body(
                21405, "Błąd walidacji danych wejściowych.", errors[:5]), {}
        if template not in ("/security/public-key-certificates", "/auth/challenge",
                            "/auth/ksef-token") and not self.headers.get("Authorization"):
            violation("%s %s" % (method, template), "no Authorization header")
        fault = take_fault(method, template)
        extra = {}
        if fault:
            kind = fault["kind"]
            if kind == "401":
                r = unauthorized("Token dostępu wygasł.")
                return 401, r.body[0], r.body[1], {}
            if kind == "429":
                return 429, "application/json", {"status": {
                    "code": 429, "description": "Za dużo żądań",
                    "details": ["Przekroczono limit żądań. Spróbuj ponownie po %s sekundach."
                                % fault.get("retryAfter", 1)]}}, {
                    "Retry-After": str(fault.get("retryAfter", 1))}
            if kind == "500":
                return 500, None, None, {}
            if kind == "slow":
                extra["_slow"] = fault.get("seconds", 2)
            if kind == "rotate":
                rotate(fault.get("usage", "SymmetricKeyEncryption"))
        try:
            status, payload = OPERATIONS[(method, template)](params, body, self.headers)
            ctype = "application/json"
            if isinstance(payload, tuple) and len(payload) == 3:
                ctype, payload, headers = payload
                extra.update(headers)
            elif isinstance(payload, tuple):
                ctype, payload = payload
            return status, ctype, payload, extra
        except Refusal as r:
            if r.body is not None:
                return r.status, r.body[0], r.body[1], extra
            return r.status, "application/json", exception_body(r.code, r.description,
                                                                r.details), extra
        except Exception:
            violation("%s %s" % (method, template), "stand-in fault: " + traceback.format_exc())
            return 500, None, None, {}

    def control(self, method, path, body):
        rq = json.loads(body) if body else {}
        with STATE.lock:
            if path == "/_standin/script":
                STATE.faults.extend(rq.get("faults", []))
            elif path == "/_standin/config":
                if "processingPolls" in rq:
                    STATE.processing_polls = rq["processingPolls"]
                if "today" in rq:
                    STATE.today = rq["today"]
                if "expireAccess" in rq:
                    STATE.access.clear()
            elif path == "/_standin/purchases":
                data = json.dumps(purchases.control(rq), ensure_ascii=False).encode()
                return self.send(200, "application/json", data)
            elif path == "/_standin/rotate":
                rotate(rq.get("usage", "SymmetricKeyEncryption"))
            elif path == "/_standin/reset":
                # A KSeF of its own for each test: nothing held, no sesja, no fault.
                STATE.invoices.clear()
                STATE.by_identity.clear()
                STATE.rejected_offline.clear()
                STATE.corrected.clear()
                STATE.sessions.clear()
                STATE.faults.clear()
                STATE.violations.clear()
                STATE.requests.clear()
                STATE.server_seconds = 0.0
                purchases.control({"clear": True})
            state = {"violations": STATE.violations, "invoices": STATE.invoices,
                     "faults": STATE.faults, "serverSeconds": STATE.server_seconds,
                     "requests": ["%s %s %d" % r for r in STATE.requests],
                     "sessions": {k: {"closed": v["closed"], "count": len(v["order"])}
                                  for k, v in STATE.sessions.items()}}
            data = json.dumps(state, ensure_ascii=False).encode()
        self.send(200, "application/json", data)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up (a timeout, a killed process) is no fault of the stand-in's.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)


def main():
    global ARGS, API, FA3, UPO, etree
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--openapi", required=True)
    ap.add_argument("--fa3", required=True)
    ap.add_argument("--upo-xsd", required=True)
    ap.add_argument("--nip", required=True)
    ap.add_argument("--token", required=True)
    ARGS = ap.parse_args()
    # Read the token from a file when given as @path, so it is not on a command line.
    if ARGS.token.startswith("@"):
        with open(ARGS.token[1:], encoding="utf-8") as f:
            ARGS.token = f.read()
    os.environ["XML_CATALOG_FILES"] = os.path.join(ARGS.fa3, "catalog.xml")
    from lxml import etree as _etree
    etree = _etree
    FA3 = etree.XMLSchema(etree.parse(os.path.join(ARGS.fa3, "schemat.xsd")))
    UPO = etree.XMLSchema(etree.parse(ARGS.upo_xsd))
    API = Api(ARGS.openapi)

    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    start = now_utc() - datetime.timedelta(minutes=5)
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "KSeF stand-in CA")])
    ca = make_cert("KSeF stand-in CA", ca_key, ca_name, ca_key, start,
                   start + datetime.timedelta(days=2), ca=True)
    srv_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    srv = make_cert("127.0.0.1", srv_key, ca_name, ca_key, start,
                    start + datetime.timedelta(days=2), ip="127.0.0.1")
    os.makedirs(ARGS.dir, exist_ok=True)
    with open(os.path.join(ARGS.dir, "ca.pem"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    chain = os.path.join(ARGS.dir, "server.pem")
    with open(chain, "wb") as f:
        f.write(srv.public_bytes(serialization.Encoding.PEM))
        f.write(srv_key.private_bytes(serialization.Encoding.PEM,
                                      serialization.PrivateFormat.TraditionalOpenSSL,
                                      serialization.NoEncryption()))
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(chain)
    os.unlink(chain)

    httpd = Server(("127.0.0.1", 0), Handler)
    httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
    print("READY %d" % httpd.server_address[1], flush=True)
    # Ends with its parent: stdin closes when the test program goes.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    httpd.serve_forever()


if __name__ == "__main__":
    main()
