#!/usr/bin/python3
"""What `cmake --install` puts in place, installed into a temporary root as a package would be.

The desktop entry and the AppStream data must pass their validators; the entry must start the
installed program and name an installed icon; the icon must be there in every PNG size it claims
and as SVG; the sample template and the FA(3) schema must lie where the program looks for them (share/kwitomat
beside bin/), and the installed schema must validate a Ministry's sample offline through its own
catalog and refuse a sample broken against it.

Usage: installed_files.py BUILD_DIR. Exit status 77 when a validator is missing.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
APP_ID = 'pl.kwitomat.Kwitomat'

missing = [t for t in ('desktop-file-validate', 'appstreamcli') if shutil.which(t) is None]
if missing:
    print('SKIP: missing tools: ' + ' '.join(missing))
    sys.exit(SKIP)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAILED: ' + what)


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
        return None
    return struct.unpack('>II', head[16:24])


def desktop_entry(path):
    entry = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if '=' in line and not line.startswith('#'):
                k, v = line.rstrip('\n').split('=', 1)
                entry[k] = v
    return entry


def fa3_sample(build):
    """A Ministry's sample from the folder the build took the schema from, or None."""
    try:
        with open(os.path.join(build, 'CMakeCache.txt'), encoding='utf-8') as f:
            for line in f:
                if line.startswith('KWITO_KSEF_DIR:'):
                    folder = os.path.join(line.split('=', 1)[1].strip(), 'przyklady')
                    path = os.path.join(folder, 'FA_3_Przykład_1.xml')
                    return path if os.path.isfile(path) else None
    except OSError:
        pass
    return None


def main(build):
    root = tempfile.mkdtemp(prefix='kwitomat-install-')
    try:
        subprocess.run(['cmake', '--install', build, '--prefix', '/usr'], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=root))
        usr = os.path.join(root, 'usr')
        share = os.path.join(usr, 'share')

        desktop = os.path.join(share, 'applications', APP_ID + '.desktop')
        metainfo = os.path.join(share, 'metainfo', APP_ID + '.metainfo.xml')
        for path in (desktop, metainfo):
            check(os.path.isfile(path), 'installed: ' + os.path.relpath(path, root))
        if failures:
            return 1

        r = subprocess.run(['desktop-file-validate', desktop], capture_output=True, text=True)
        check(r.returncode == 0 and not r.stdout.strip(),
              'desktop-file-validate: ' + (r.stdout + r.stderr).strip())
        r = subprocess.run(['appstreamcli', 'validate', '--no-net', '--pedantic', '--no-color',
                            metainfo], capture_output=True, text=True)
        check(r.returncode == 0, 'appstreamcli validate: ' + (r.stdout + r.stderr).strip())

        entry = desktop_entry(desktop)
        binary = os.path.join(usr, 'bin', entry.get('Exec', '').split(' ')[0])
        check(os.access(binary, os.X_OK), 'Exec names the installed program: %r' % entry.get('Exec'))
        check(entry.get('Icon') == APP_ID, 'Icon is the application id: %r' % entry.get('Icon'))
        check('Office' in entry.get('Categories', '').split(';'), 'in the Office category')
        # The menu shows these words to a Polish user.
        for k in ('Name', 'GenericName', 'Comment'):
            check(entry.get(k), k + ' is set')
        check('faktur' in entry.get('Comment', ''), 'the comment is Polish')

        icons = os.path.join(share, 'icons', 'hicolor')
        sizes = sorted(d for d in os.listdir(icons) if d != 'scalable')
        check(os.path.isfile(os.path.join(icons, 'scalable', 'apps', APP_ID + '.svg')),
              'the SVG icon')
        for want in (16, 32, 48, 64, 128, 256):
            check('%dx%d' % (want, want) in sizes, 'a %d-pixel icon' % want)
        for d in sizes:
            path = os.path.join(icons, d, 'apps', APP_ID + '.png')
            n = int(d.split('x')[0])
            check(png_size(path) == (n, n), '%s is a PNG of %s' % (os.path.relpath(path, root), d))

        template = os.path.join(share, 'kwitomat', 'faktura.html')
        check(os.path.isfile(template) and '@TABELA@' in open(template, encoding='utf-8').read(),
              'the sample template beside the program')

        fa3 = os.path.join(share, 'kwitomat', 'fa3')
        for name in ('schemat.xsd', 'StrukturyDanych_v10-0E.xsd',
                     'ElementarneTypyDanych_v10-0E.xsd', 'KodyKrajow_v10-0E.xsd', 'catalog.xml'):
            check(os.path.isfile(os.path.join(fa3, name)), 'the FA(3) schema file ' + name)
        sample = fa3_sample(build)
        if sample is not None and shutil.which('xmllint') is not None and not failures:
            env = dict(os.environ, XML_CATALOG_FILES=os.path.join(fa3, 'catalog.xml'))
            schema = os.path.join(fa3, 'schemat.xsd')
            r = subprocess.run(['xmllint', '--nonet', '--noout', '--schema', schema, sample],
                               capture_output=True, text=True, env=env)
            check(r.returncode == 0, 'a sample validates against the installed schema: ' +
                  r.stderr.strip())
            with open(sample, 'rb') as f:
                broken = f.read().replace(b'</Fa>', b'<Nieznany>1</Nieznany></Fa>', 1)
            path = os.path.join(root, 'broken.xml')
            with open(path, 'wb') as f:
                f.write(broken)
            r = subprocess.run(['xmllint', '--nonet', '--noout', '--schema', schema, path],
                               capture_output=True, text=True, env=env)
            check(r.returncode != 0, 'the installed schema refuses a broken sample')
        else:
            print('note: the installed FA(3) schema not run on a sample (no sample or xmllint)')
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
