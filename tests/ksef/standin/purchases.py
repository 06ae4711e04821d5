"""The stand-in's purchase invoices: invoices in which the company is the buyer, listed by
POST /invoices/query/metadata and given out by GET /invoices/ksef/{ksefNumber}.

Imported by standin.py, which keeps checking every request against open-api.json. The
Ministry's samples are served with the buyer (Podmiot2) made the company: its NIP in place of
whatever identified the buyer. Each invoice gets a KSeF number with a valid CRC-8 and a
permanent storage date; the high-water mark (HWM) is now, or as long ago as the control says.

Control: POST /_standin/purchases with
  {"samples": k}                          every sample k times, stored now, 1 ms apart
  {"add": [{"xml": "...", "kind": "Vat"}]} files of the test's own (any bytes, even broken)
  {"hwmLagSeconds": n}                    the HWM that many seconds before now
  {"corrupt": {"ksefNumber": n, "times": k}} the next k downloads of it come back altered
  {"clear": true}                         no purchase invoice
"""

import base64
import datetime
import hashlib
import os
import re
import secrets
import threading

S = None  # the stand-in module
LOCK = threading.RLock()
INVOICES = []  # dicts: ksefNumber, xml (bytes), meta (InvoiceMetadata without the dates), stored
HWM_LAG = 0.0
CORRUPT = {}  # ksefNumber -> downloads still to come back altered
QUERIES = []  # the dateRange of every metadata query, for the tests
FA_NS = "http://crd.gov.pl/wzor/2025/06/25/13775/"

KINDS = {"VAT": "Vat", "ZAL": "Zal", "KOR": "Kor", "ROZ": "Roz", "UPR": "Upr",
         "KOR_ZAL": "KorZal", "KOR_ROZ": "KorRoz"}


def sample_files():
    folder = os.path.join(S.ARGS.fa3, "przyklady")
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".xml"))


def as_company_purchase(xml):
    """The sample with the company as its buyer."""
    etree = S.etree
    doc = etree.fromstring(xml, etree.XMLParser(resolve_entities=False, no_network=True))
    ns = {"f": FA_NS}
    ident = doc.find("f:Podmiot2/f:DaneIdentyfikacyjne", ns)
    name = None
    for child in list(ident):
        if etree.QName(child).localname == "Nazwa":
            name = child.text
        ident.remove(child)
    nip = etree.SubElement(ident, "{%s}NIP" % FA_NS)
    nip.text = S.ARGS.nip
    n = etree.SubElement(ident, "{%s}Nazwa" % FA_NS)
    n.text = name or "Nabywca"
    return etree.tostring(doc, xml_declaration=True, encoding="UTF-8")


def text(doc, path):
    hit = doc.find(path, {"f": FA_NS})
    return hit.text if hit is not None else None


def amount(doc, names):
    total = 0
    for n in names:
        v = text(doc, "f:Fa/f:" + n)
        if v:
            total += round(float(v) * 100)
    return total / 100


NET = ["P_13_1", "P_13_2", "P_13_3", "P_13_4", "P_13_5", "P_13_6_1", "P_13_6_2", "P_13_6_3",
       "P_13_7", "P_13_8", "P_13_9", "P_13_10", "P_13_11"]
VAT = ["P_14_1", "P_14_2", "P_14_3", "P_14_4", "P_14_5"]


def metadata_of(xml, kind=None):
    """What KSeF lists of a file; a file that does not parse gets what the test says."""
    try:
        doc = S.etree.fromstring(xml, S.etree.XMLParser(resolve_entities=False, no_network=True))
        seller = text(doc, "f:Podmiot1/f:DaneIdentyfikacyjne/f:NIP") or "5265877635"
        return {"invoiceNumber": text(doc, "f:Fa/f:P_2") or "X/1",
                "issueDate": text(doc, "f:Fa/f:P_1") or S.today(),
                "seller": {"nip": seller, "name": text(doc, "f:Podmiot1/f:DaneIdentyfikacyjne/f:Nazwa")},
                "netAmount": amount(doc, NET), "vatAmount": amount(doc, VAT),
                "grossAmount": amount(doc, ["P_15"]),
                "currency": text(doc, "f:Fa/f:KodWaluty") or "PLN",
                "invoiceType": KINDS.get(text(doc, "f:Fa/f:RodzajFaktury") or "", "Vat")}
    except Exception:
        return {"invoiceNumber": "X/1", "issueDate": S.today(),
                "seller": {"nip": "5265877635", "name": None}, "netAmount": 0.0,
                "vatAmount": 0.0, "grossAmount": 0.0, "currency": "PLN",
                "invoiceType": kind or "Vat"}


def add(xml, stored, kind=None):
    meta = metadata_of(xml, kind)
    with LOCK:
        S.STATE.counter += 1
        body = "%s-%s-%012X" % (meta["seller"]["nip"], stored.strftime("%Y%m%d"),
                                (secrets.randbits(24) << 24) | S.STATE.counter)
        number = body + "-" + S.crc8(body)
        INVOICES.append({"ksefNumber": number, "xml": xml, "meta": meta, "stored": stored})
        return number


def hwm():
    return S.now_utc() - datetime.timedelta(seconds=HWM_LAG)


def parse_time(value):
    value = value.replace("Z", "+00:00")
    m = re.match(r"^(.*T\d\d:\d\d:\d\d)(\.\d+)?(.*)$", value)
    frac = (m.group(2) or "")[:7].ljust(7, "0") if m.group(2) else ""
    base = m.group(1) + ("." + frac[1:7] if frac else "") + (m.group(3) or "")
    dt = datetime.datetime.fromisoformat(base)
    if dt.tzinfo is None:  # local time of Warsaw; the stand-in's tests send offsets
        dt = dt.replace(tzinfo=datetime.timezone.utc)
    return dt


def listed(e):
    out = dict(e["meta"])
    out.update({"ksefNumber": e["ksefNumber"], "invoicingDate": S.iso(e["stored"]),
                "acquisitionDate": S.iso(e["stored"]), "permanentStorageDate": S.iso(e["stored"]),
                "buyer": {"identifier": {"type": "Nip", "value": S.ARGS.nip}, "name": None},
                "invoicingMode": "Online",
                "formCode": {"systemCode": "FA (3)", "schemaVersion": "1-0E", "value": "FA"},
                "isSelfInvoicing": False, "hasAttachment": False,
                "invoiceHash": S.sha_b64(e["xml"])})
    return out


def op_query_metadata(p, body, headers):
    S.need_access(headers)
    import json
    rq = json.loads(body)
    with LOCK:
        QUERIES.append(rq["dateRange"])
    offset = int(p.get("_pageOffset", 0))
    size = int(p.get("_pageSize", 10))
    desc = p.get("_sortOrder", "Asc") == "Desc"
    r = rq["dateRange"]
    lo = parse_time(r["from"])
    hi = parse_time(r["to"]) if r.get("to") else S.now_utc()
    mark = None
    if r["dateType"] == "PermanentStorage":
        mark = hwm()
        if r.get("restrictToPermanentStorageHwmDate"):
            hi = min(hi, mark)
    if hi - lo > datetime.timedelta(days=92):
        raise S.Refusal(400, 21405, "Błąd walidacji danych wejściowych.",
                        ["Zakres dat nie może przekraczać 3 miesięcy."])
    with LOCK:
        found = []
        for e in INVOICES:
            if rq["subjectType"] != "Subject2":
                continue
            if r["dateType"] == "Issue":
                when = datetime.datetime.fromisoformat(e["meta"]["issueDate"]).replace(
                    tzinfo=datetime.timezone.utc)
            else:
                when = e["stored"]
            if lo <= when <= hi:
                found.append(e)
    found.sort(key=lambda e: e["stored"], reverse=desc)
    page = found[offset * size:(offset + 1) * size]
    out = {"hasMore": (offset + 1) * size < len(found), "isTruncated": False,
           "invoices": [listed(e) for e in page]}
    if mark is not None:
        out["permanentStorageHwmDate"] = S.iso(min(mark, hi) if r.get("to") else mark)
    return 200, out


def op_invoice(p, body, headers):
    S.need_access(headers)
    with LOCK:
        hit = [e for e in INVOICES if e["ksefNumber"] == p["ksefNumber"]]
        corrupt = CORRUPT.get(p["ksefNumber"], 0) > 0
        if corrupt:
            CORRUPT[p["ksefNumber"]] -= 1
    if not hit:
        raise S.Refusal(400, 21164, "Faktura o podanym identyfikatorze nie istnieje.",
                        ["Faktura o numerze KSeF %s nie została znaleziona." % p["ksefNumber"]])
    data = hit[0]["xml"]
    sent = data.replace(b"<", b" <", 1) if corrupt else data
    return 200, ("application/xml", sent, {"x-ms-meta-hash": S.sha_b64(data)})


def control(rq):
    global HWM_LAG
    with LOCK:
        if rq.get("clear"):
            INVOICES.clear()
            CORRUPT.clear()
            QUERIES.clear()
            HWM_LAG = 0.0
        if "hwmLagSeconds" in rq:
            HWM_LAG = float(rq["hwmLagSeconds"])
        if rq.get("corrupt"):
            CORRUPT[rq["corrupt"]["ksefNumber"]] = rq["corrupt"].get("times", 1)
    numbers = []
    if rq.get("samples"):
        files = sample_files() * int(rq["samples"])
        # Stored in the past, so that the HWM of now has passed them all.
        start = S.now_utc() - datetime.timedelta(milliseconds=len(files) + 1)
        for i, path in enumerate(files):
            with open(path, "rb") as f:
                xml = as_company_purchase(f.read())
            numbers.append({"file": os.path.basename(path),
                            "ksefNumber": add(xml, start + datetime.timedelta(milliseconds=i))})
    for item in rq.get("add", []):
        xml = item["xml"].encode("utf-8") if "xml" in item else base64.b64decode(item["base64"])
        if item.get("asPurchase"):
            xml = as_company_purchase(xml)
        numbers.append({"ksefNumber": add(xml, S.now_utc() - datetime.timedelta(milliseconds=1),
                                          item.get("kind"))})
    with LOCK:
        return {"purchases": numbers, "held": len(INVOICES), "queries": list(QUERIES)}


def register(standin):
    global S
    S = standin
    standin.OPERATIONS[("POST", "/invoices/query/metadata")] = op_query_metadata
    standin.OPERATIONS[("GET", "/invoices/ksef/{ksefNumber}")] = op_invoice
