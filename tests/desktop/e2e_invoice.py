#!/usr/bin/python3
"""The installed program used as a person would, from the first start to a printed invoice.

Builds the Debian package, unpacks it into a temporary root, starts the program from there on
a virtual X display with a window manager and a session bus, and drives it through its
accessibility tree with real mouse clicks and key presses. Then reads the database with sqlite3
and the printed PDF with pdftotext. Every window that opens must take the keyboard.

Usage: e2e_invoice.py BUILD_DIR OUT_DIR. Exit status 77 when a tool it needs is missing.
Screenshots of each step are left in OUT_DIR.
"""

import decimal
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOOLS = ['cpack', 'dpkg-deb', 'Xvfb', 'openbox', 'dbus-launch', 'xdotool', 'import',
         'sqlite3', 'pdftotext']

try:
    import pyatspi
except ImportError:
    print('SKIP: python3-pyatspi is not installed')
    sys.exit(SKIP)

missing = [t for t in TOOLS if shutil.which(t) is None]
if missing:
    print('SKIP: missing tools: ' + ' '.join(missing))
    sys.exit(SKIP)

BUILD, OUT = sys.argv[1], sys.argv[2]
COMPANY = 'Piekarnia Łódzka Sp. z o.o.'
BUYER = 'Hurtownia Żółw'
# The first invoice of the month: its number.
NUMBER = '1/%d/%d' % (time.localtime().tm_mon, time.localtime().tm_year)
PRODUCTS = [  # name, symbol, PKWiU, net price, VAT rate, stock, quantity on the invoice
    ('Chleb żytni', 'CHL', '10.71.11.0', '4.50', '5%', '50', '3'),
    ('Bułka kajzerka', 'BUL', '10.71.11.0', '0.80', '8%', '100', '10'),
]
DESKTOP_ENTRY = None
failures = []
step_no = 0
env = {}


def log(text):
    print(time.strftime('%H:%M:%S ') + text, flush=True)


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, env=env or None,
                          **kw).stdout


def shot(name):
    global step_no
    step_no += 1
    path = os.path.join(OUT, '%02d-%s.png' % (step_no, name))
    run('import', '-window', 'root', path)
    log('step %d: %s (%s)' % (step_no, name, path))


def wait_until(what, predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception:  # the tree changes under us while windows open and close
            value = None
        if time.monotonic() > deadline:
            raise RuntimeError('timed out waiting for ' + what)
        time.sleep(0.05)


# ---- the accessibility tree -------------------------------------------------------------

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == 'kwitomat':
            return a
    return None


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def find_all(root, role=None, name=None):
    found = []

    def walk(a):
        if a is None or (not showing(a) and a.getRole() != pyatspi.ROLE_APPLICATION):
            return
        if (role is None or a.getRoleName() == role) and (name is None or a.name == name):
            found.append(a)
        for i in range(a.childCount):
            walk(a.getChildAtIndex(i))

    walk(root)
    return found


def one(root, role, name):
    found = find_all(root, role, name)
    if len(found) != 1:
        raise RuntimeError('%d shown [%s] %r, expected one' % (len(found), role, name))
    return found[0]


def top_level(title):
    """The program's shown window of that title, or None."""
    app = application()
    for i in range(app.childCount if app else 0):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == title and showing(w):
            return w
    return None


def window(title, timeout=10.0):
    def shown():
        app = application()
        for i in range(app.childCount if app else 0):
            w = app.getChildAtIndex(i)
            if w is not None and w.name == title and showing(w):
                return w
        return None
    return wait_until('the window "%s"' % title, shown, timeout)


def has_focus_inside(acc):
    if acc.getState().contains(pyatspi.STATE_FOCUSED):
        return True
    return any(has_focus_inside(acc.getChildAtIndex(i)) for i in range(acc.childCount)
               if acc.getChildAtIndex(i) is not None)


def active_x_window():
    try:
        return run('xdotool', 'getactivewindow', 'getwindowname').strip()
    except subprocess.CalledProcessError:
        return ''


def expect_keyboard(title, w=None):
    """The window that just opened holds the keyboard: the window manager made it the active
    window, and the program gave one of its controls the focus."""
    w = w or window(title)
    try:
        wait_until('"%s" to take the keyboard' % title,
                   lambda: active_x_window() == title and
                   w.getState().contains(pyatspi.STATE_ACTIVE) and has_focus_inside(w), 3.0)
    except RuntimeError:
        failures.append('"%s" opened without the keyboard focus (active: "%s")'
                        % (title, active_x_window()))
        log('FAIL: ' + failures[-1])
        # Go on with the focus given by hand, so that the later steps still say something.
        wid = run('xdotool', 'search', '--name', '^%s$' % title).split()[-1]
        run('xdotool', 'windowactivate', '--sync', wid)
        time.sleep(0.2)
    return w


# ---- a person's hands -------------------------------------------------------------------

def click(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    run('xdotool', 'mousemove', str(e.x + e.width // 2), str(e.y + e.height // 2), 'click', '1')
    time.sleep(0.1)


def key(*keys):
    run('xdotool', 'key', '--delay', '30', *keys)
    time.sleep(0.1)


def type_text(text):
    # xdotool maps a letter missing from the keyboard map (ą, ł, ż...) to a spare key for the
    # moment it types it; given one at a time, each such letter arrives as itself.
    run_ = ''
    for ch in text + '\0':
        if ch.isascii() and ch != '\0':
            run_ += ch
            continue
        if run_:
            run('xdotool', 'type', '--delay', '10', run_)
            run_ = ''
        if ch != '\0':
            run('xdotool', 'type', '--delay', '50', ch)
            time.sleep(0.05)


def fill(root, name, text):
    field = one(root, 'text', name)
    # A letter typed while the program still reads the keyboard map from before it was
    # remapped for the previous one can go astray on a busy machine: then type it all again.
    for attempt in range(3):
        # Typed only once the click has put the focus there, or it would go to the field
        # that had it.
        for _ in range(3):
            click(field)
            try:
                wait_until('the focus in "%s"' % name,
                           lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 2.0)
                break
            except RuntimeError:
                pass
        key('ctrl+a')
        type_text(text)
        try:
            wait_until('"%s" to hold %r' % (name, text), lambda: text_of(field) == text, 2.0)
            return field
        except RuntimeError:
            log('"%s" holds %r instead of %r' % (name, text_of(field), text))
    raise RuntimeError('could not type %r into "%s"' % (text, name))


def text_of(acc):
    return acc.queryText().getText(0, -1)


def pick(button, item, count, picked):
    """Opens a menu field and chooses item from its count entries: by its name where the
    pop-up is in the accessibility tree, else with the arrow keys, entry after entry, until
    picked() says the form took it."""
    for index in range(count):
        click(button)
        time.sleep(0.3)
        items = find_all(application(), 'menu item', item)
        if items:
            click(items[0])
        else:
            key(*(['Down'] * (index + 1)), 'Return')
        try:
            wait_until('%r picked' % item, picked, 0.6)
            return
        except RuntimeError:
            if items:
                break
    raise RuntimeError('could not pick %r' % item)


def alert_shown():
    app = application()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == 'Kwitomat' and showing(w) and not find_all(w, 'menu bar'):
            return w
    return None


def confirm_questions(name):
    """Answers "Tak" to the alerts that come one after another; returns how many came."""
    count = 0
    while True:
        try:
            alert = wait_until('an alert', alert_shown, 1.0)
        except RuntimeError:
            return count
        expect_keyboard('Kwitomat', alert)
        count += 1
        shot('%s-%d' % (name, count))
        click(button(alert, 'Tak'))
        wait_until('the alert to close', lambda: alert_shown() != alert, 3.0)


def menu(title, item):
    main = main_window()
    click(one(main, 'menu item', title))
    entry = wait_until('the menu item "%s"' % item,
                       lambda: one(application(), 'menu item', item), 3.0)
    click(entry)


def main_window():
    app = application()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        # The main window is the one with the menu bar; its title follows what it shows.
        if w is not None and showing(w) and find_all(w, 'menu bar'):
            return w
    raise RuntimeError('no main window')


def gross_shown(prices, net, vat):
    """The goods form shows the gross price of net at the rate vat ("23%")."""
    # Half a grosz up, as the program rounds (4.50 at 5 % is 4.725: 4.73).
    gross = decimal.Decimal(net) * (100 + int(vat.rstrip('%'))) / 100
    cents = int((gross * 100).quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP))
    return find_all(prices, 'label', '%d.%02d' % (cents // 100, cents % 100))


def lines_page():
    """The invoice's lines page: its whole panel, and the form of one line inside it."""
    panels = find_all(main_window(), 'panel', 'Pozycje')
    forms = [p for p in panels if find_all(p, 'push button', 'Symb.')]
    return panels[0], forms[-1]


def button(root, name):
    return one(root, 'push button', name)


# ---- the session ------------------------------------------------------------------------

def start_session(root):
    home = os.path.join(root, 'home')
    runtime = os.path.join(root, 'run')
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env.update({'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': home,
                'XDG_DATA_HOME': os.path.join(home, '.local', 'share'),
                'XDG_CONFIG_HOME': os.path.join(home, '.config'),
                'XDG_CACHE_HOME': os.path.join(home, '.cache'),
                'XDG_RUNTIME_DIR': runtime, 'LANG': 'C.UTF-8'})
    procs = []
    xvfb_log = open(os.path.join(OUT, 'xvfb.txt'), 'w')
    # Xvfb picks a free display and says which; should it end instead, try again.
    for _ in range(5):
        r, w = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '1280x1024x24',
                                 '-nolisten', 'tcp'], pass_fds=[w], env=env, stdout=xvfb_log,
                                stderr=xvfb_log)
        os.close(w)
        # It writes the number and then a newline, and ends when the second write finds the
        # pipe closed: read up to the end, which comes when it closes its side.
        said = b''
        while True:
            chunk = os.read(r, 64)
            if not chunk:
                break
            said += chunk
        os.close(r)
        display = said.decode().strip()
        if display and xvfb.poll() is None:
            break
        xvfb.wait()
    else:
        raise RuntimeError('Xvfb did not start (see xvfb.txt)')
    procs.append(xvfb)
    env['DISPLAY'] = ':' + display
    bus = run('dbus-launch', '--sh-syntax')
    for line in bus.splitlines():
        if line.startswith('DBUS_SESSION_BUS_ADDRESS='):
            env['DBUS_SESSION_BUS_ADDRESS'] = line.split('=', 1)[1].strip("';")
        if line.startswith('DBUS_SESSION_BUS_PID='):
            bus_pid = int(line.split('=', 1)[1].strip("';"))
    # pyatspi in this process talks to the same bus and display.
    os.environ.update(env)
    wm_log = open(os.path.join(OUT, 'openbox.txt'), 'w')
    wm = subprocess.Popen(['openbox', '--sm-disable'], env=env, stdout=wm_log, stderr=wm_log)
    procs.append(wm)
    # The window manager is up once it has taken the root window.
    wait_until('the window manager', lambda: wm.poll() is None and b'(WINDOW)' in subprocess.run(
        ['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], capture_output=True, env=env).stdout, 15.0)
    return procs, bus_pid


def main():
    os.makedirs(OUT, exist_ok=True)
    for old in glob.glob(os.path.join(OUT, '*.png')):
        os.remove(old)
    root = tempfile.mkdtemp(prefix='kwitomat-e2e-')
    procs, bus_pid, program = [], None, None
    try:
        log('building the package')
        pkg = os.path.join(root, 'pkg')
        subprocess.run(['cpack', '--config', os.path.join(BUILD, 'CPackConfig.cmake'), '-G', 'DEB',
                        '-B', pkg], check=True, stdout=subprocess.DEVNULL)
        debs = glob.glob(os.path.join(pkg, '*.deb'))
        assert len(debs) == 1, debs
        installed = os.path.join(root, 'installed')
        subprocess.run(['dpkg-deb', '-x', debs[0], installed], check=True)
        binary = os.path.join(installed, 'usr', 'bin', 'kwitomat')
        global DESKTOP_ENTRY
        DESKTOP_ENTRY = os.path.join(installed, 'usr', 'share', 'applications',
                                     'pl.kwitomat.Kwitomat.desktop')

        procs, bus_pid = start_session(root)
        program_env = dict(env, QT_QPA_PLATFORM='xcb', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')
        errors = open(os.path.join(OUT, 'stderr.txt'), 'w')
        program = subprocess.Popen([binary], env=program_env, stderr=errors)
        try:
            drive()
        except Exception:
            shot('failed')
            raise
        log('waiting for the program to end')
        status = program.wait(timeout=15)
        if status != 0:
            failures.append('the program ended with status %d' % status)
        program = None
        check_database(os.path.join(env['XDG_DATA_HOME'], 'kwitomat', 'kwitomat.db'))
        check_pdf(env['HOME'])
    finally:
        if program is not None:
            program.kill()
            program.wait()
        for p in reversed(procs):
            p.terminate()
            p.wait()
        if bus_pid:
            os.kill(bus_pid, signal.SIGTERM)
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print('\n'.join('FAILED: ' + f for f in failures))
        return 1
    log('all steps passed')
    return 0


# ---- the steps --------------------------------------------------------------------------

def drive():
    log('first start')
    w = window('Informacje o Twojej firmie', 20.0)
    expect_keyboard('Informacje o Twojej firmie')
    # The keyboard is where a person starts typing: the first field.
    type_text(COMPANY)
    name = one(w, 'text', 'Nazwa')
    wait_until('the typing in the company name', lambda: text_of(name).startswith('Piekarnia'),
               3.0)
    if text_of(name) != COMPANY:
        fill(w, 'Nazwa', COMPANY)
    address = one(w, 'panel', 'Dane adresowe')
    fill(address, 'Adres', 'ul. Piotrkowska 10')
    fill(address, 'Kod', '90-001')
    fill(address, 'Miejscowość', 'Łódź')
    fill(w, 'NIP', '7251801126')
    fill(w, 'Bank', 'Bank Łódzki')
    fill(w, 'Nr konta', '12 1020 3352 0000 1202 0001 2345')
    fill(w, 'Wystawiający dokumenty', 'Jan Kowalski')
    shot('company-data')
    click(button(w, 'OK'))

    wait_until('the main window to take the keyboard',
               lambda: main_window().getState().contains(pyatspi.STATE_ACTIVE), 5.0)

    # The desktop knows the window for the installed entry's: its class is the entry's
    # StartupWMClass, and it carries the program's icon rather than the toolkit's.
    wid = run('xdotool', 'getactivewindow').strip()
    props = run('xprop', '-id', wid, 'WM_CLASS', '_NET_WM_ICON')
    entry = open(DESKTOP_ENTRY).read()
    wm_class = [l.split('=', 1)[1] for l in entry.splitlines() if l.startswith('StartupWMClass=')]
    expect('window class', wm_class and '"%s"' % wm_class[0] in props.split('\n')[0], True)
    expect('window icon', 'Icon (32 x 32)' in props, True)

    log('a contractor')
    main = main_window()
    key('F4')
    click(button(main, 'Nowy kontrahent [F5]'))
    address = one(main, 'panel', 'Dane adresowe')
    fill(address, 'Nazwa', BUYER)
    fill(address, 'Symbol', 'ZOLW')
    fill(address, 'Adres', 'ul. Długa 5')
    fill(address, 'Kod', '00-950')
    fill(address, 'Miejscowość', 'Warszawa')
    fill(one(main, 'panel', 'Dane firmy'), 'NIP', '5260250274')
    click(one(main, 'check box', 'Odbiorca'))
    shot('contractor')
    click(button(main, 'Zapisz'))
    # No REGON, no account: the program asks, in alerts that must hold the keyboard.
    if confirm_questions('contractor-question') < 1:
        failures.append('no question about the contractor\'s missing REGON')
    wait_until('the contractor in the list', lambda: find_all(main, None, 'ZOLW'), 5.0)

    log('two products')
    key('F3')
    for name, symbol, pkwiu, price, vat, stock, _ in PRODUCTS:
        main = main_window()
        click(button(main, 'Nowy towar [F5]'))
        goods = one(main, 'panel', 'Dane towaru')
        fill(goods, 'Nazwa', name)
        fill(goods, 'Symbol', symbol)
        fill(goods, 'PKWiU', pkwiu)
        fill(goods, 'j.m.', 'szt.')
        prices = one(main, 'panel', 'Ceny')
        fill(prices, 'Cena netto (zł)', price)
        vat_field = button(prices, 'VAT')
        pick(vat_field, vat, 5, lambda: gross_shown(prices, price, vat))
        fill(one(main, 'panel', 'Magazyn'), 'Stan', stock)
        shot('product-' + symbol)
        click(button(main, 'Zapisz'))
        confirm_questions('product-question')
        wait_until('the product in the list', lambda: find_all(main_window(), None, symbol), 5.0)

    log('a dialog from the menu: the company data')
    menu('Opcje', 'Dane firmy')
    d = expect_keyboard('Informacje o Twojej firmie')
    shot('company-data-from-menu')
    # Its keys are its own: Escape must close it, not reach the main window.
    click(button(d, 'OK'))
    wait_until('the company data to close', lambda: not find_all(
        application(), None, 'Informacje o Twojej firmie'), 5.0)

    log('the about box from the menu')
    menu('Plik', 'O programie')
    expect_keyboard('O programie')
    shot('about')
    key('alt+F4')
    wait_until('the about box to close',
               lambda: not find_all(application(), None, 'O programie'), 5.0)

    log('the other windows of the menus')
    for title, item, window_title in [('Opcje', 'Stawki VAT', 'Stawki VAT'),
                                      ('Opcje', 'Liczba kopii', 'Liczba drukowanych kopii'),
                                      ('Podsumowania', 'Należności', 'Należności')]:
        menu(title, item)
        expect_keyboard(window_title)
        shot(item.lower().replace(' ', '-'))
        key('alt+F4')
        wait_until('"%s" to close' % window_title, lambda: not top_level(window_title), 5.0)

    log('an invoice')
    key('F2')
    main = main_window()
    click(button(main, 'Nowa faktura [F5]'))
    buyer = one(main, 'panel', 'Odbiorca')
    pick(button(buyer, 'Symbol'), 'ZOLW', 1,
         lambda: text_of(one(buyer, 'text', 'Nazwa')) == BUYER)
    fill(one(main, 'panel', 'Płatność'), 'Forma', 'przelew')
    shot('invoice-general')
    key('F11')
    for name, symbol, _, _, _, _, quantity in PRODUCTS:
        main = main_window()
        line = wait_until('the lines page', lambda: lines_page()[1], 3.0)
        pick(button(line, 'Symb.'), symbol, len(PRODUCTS),
             lambda: text_of(one(line, 'text', 'Nazwa')) == name)
        fill(line, 'Ilość', quantity)
        click(button(line, 'Zapisz'))
        wait_until('the line in the table', lambda: find_all(lines_page()[0], None, name), 5.0)
    shot('invoice-lines')
    main = main_window()
    stores = [b for b in find_all(main, 'push button', 'Zapisz')
              if b not in find_all(lines_page()[0], 'push button', 'Zapisz')]
    assert len(stores) == 1, stores
    click(stores[0])
    confirm_questions('invoice-question')
    wait_until('the invoice in the list', lambda: find_all(main_window(), None, NUMBER), 5.0)
    shot('invoice-stored')

    log('printing to a PDF')
    key('F9')
    # Printing stores the invoice first, with the same questions.
    confirm_questions('print-question')
    expect_keyboard('Ustawienia strony')
    shot('page-setup')
    key('Return')
    wait_until('the PDF', lambda: glob.glob(os.path.join(env['HOME'], '*.pdf')), 15.0)
    shot('printed')

    log('quitting')
    menu('Plik', 'Zamknij')


EXPECTED_LINES = [  # name, quantity, net price, VAT rate id
    ('Chleb żytni', '3.00', '4.50', '8'),
    ('Bułka kajzerka', '10.00', '0.80', '7'),
]


def check_database(path):
    def query(sql):
        return run('sqlite3', '-readonly', '-separator', '|', path, sql).strip()

    expect('company', query('SELECT nazwa, miejscowosc, nip, f_wystawil FROM konfiguracja '
                            'WHERE zrobiona = 1'),
           '%s|Łódź|7251801126|Jan Kowalski' % COMPANY)
    expect('contractor', query("SELECT nazwa, miejscowosc, nip FROM firma WHERE symbol = 'ZOLW'"),
           '%s|Warszawa|5260250274' % BUYER)
    expect('stock taken out', query("SELECT symbol, printf('%.2f', magazyn) FROM towar ORDER BY symbol"),
           'BUL|90.00\nCHL|47.00')
    expect('invoice', query('SELECT nazwa, onazwa, sposob_zaplaty, wystawil FROM faktura'),
           '%s|%s|przelew|Jan Kowalski' % (NUMBER, BUYER))
    expect('lines', query("SELECT nazwa, printf('%.2f', ilosc), netto, vatid FROM pozycjafakt "
                             "ORDER BY lp"),
           '\n'.join('|'.join(line) for line in EXPECTED_LINES))


def check_pdf(home):
    pdfs = glob.glob(os.path.join(home, '*.pdf'))
    if len(pdfs) != 1:
        failures.append('expected one PDF in the home folder, found %r' % pdfs)
        return
    shutil.copy(pdfs[0], os.path.join(OUT, 'invoice.pdf'))
    text = run('pdftotext', '-layout', pdfs[0], '-')
    words = ' '.join(text.split())
    # Today's rates of a new file: 3 × 4.50 = 13.50 net at 5 %: 0.68 VAT (0.675 rounded up);
    # 10 × 0.80 = 8.00 net at 8 %: 0.64 VAT; together 21.50 + 1.32 = 22.82.
    for wanted in [NUMBER, COMPANY, BUYER, 'Chleb żytni', 'Bułka kajzerka', '13.50', '0.68',
                   '14.18', '8.00', '0.64', '8.64', 'RAZEM: 21.50 1.32 22.82',
                   'dwadzieścia dwa zł osiemdziesiąt dwa gr', 'Oryginał']:
        if wanted not in words:
            failures.append('the PDF lacks %r' % wanted)


def expect(what, got, wanted):
    if got != wanted:
        failures.append('%s: got %r, expected %r' % (what, got, wanted))


if __name__ == '__main__':
    sys.exit(main())
