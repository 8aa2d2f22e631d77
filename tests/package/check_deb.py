#!/usr/bin/env python3
"""Builds the Debian package with CPack into a temporary folder and checks it with dpkg-deb:
its files, its library dependencies against the binaries' needs, the desktop entry and AppStream
data (no note even when pedantic), the machine-readable copyright file, the manual pages against
the packaged programs' --help, lintian (no errors), and that the packaged desktop program keeps
its run directory in the per-user data folder.

Usage: check_deb.py --cpack CPACK --build BUILD_DIR --version VERSION
Exit code 77 (skipped) where dpkg-deb is missing."""

import argparse
import glob
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
APP_ID = "org.korvel.sitequill"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)
    return ok


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def build_package(cpack, build, out):
    r = run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    if r.returncode != 0:
        print(r.stdout + r.stderr)
        sys.exit("cpack failed")
    debs = glob.glob(os.path.join(out, "*.deb"))
    if len(debs) != 1:
        sys.exit("expected one .deb in %s, found %s" % (out, debs))
    return debs[0]


def check_fields(deb, version):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Recommends", "Section"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    check(fields["Package"] == "sitequill", "package name is %r" % fields["Package"])
    check(fields["Version"] == version, "version %r, project version %r" % (fields["Version"], version))
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(fields["Architecture"] == arch, "architecture %r on %r" % (fields["Architecture"], arch))
    check("fonts-noto-cjk" in fields["Recommends"], "a CJK font is recommended")
    check("qt6-translations-l10n" in fields["Recommends"], "Qt's Chinese dialog texts are recommended")
    return fields


def check_files(deb):
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    paths = [line.split()[-1] for line in listing if line.strip()]
    files = {p for p in paths if not p.endswith("/")}
    expected = {
        "./usr/bin/sitequill",
        "./usr/bin/sitequill-cli",
        "./usr/share/applications/%s.desktop" % APP_ID,
        "./usr/share/metainfo/%s.metainfo.xml" % APP_ID,
        "./usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
        "./usr/share/man/man1/sitequill.1.gz",
        "./usr/share/man/man1/sitequill-cli.1.gz",
        "./usr/share/doc/sitequill/README.md",
        "./usr/share/doc/sitequill/copyright",
        "./usr/share/doc/sitequill/changelog.gz",
        "./usr/lib/systemd/user/sitequill-drip.service",
    }
    for f in sorted(expected - files):
        check(False, "missing from the package: " + f)
    for f in sorted(files - expected):
        check(False, "not expected in the package (a test program, library or header?): " + f)
    for p in paths:
        check(p.startswith("./usr/") or p == "./", "outside /usr: " + p)


def needed_libraries(binary):
    out = run(["readelf", "-d", binary]).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def owning_packages(binary, sonames):
    """The Debian package of the library the loader picks for each soname (None: not found)."""
    loaded = dict(re.findall(r"^\s*(\S+) => (\S+)", run(["ldd", binary]).stdout, re.M))
    owners = {}
    for soname in sonames:
        owners[soname] = None
        path = loaded.get(soname)
        if not path:
            continue
        candidates = {path, os.path.realpath(path)}
        for c in list(candidates):
            candidates.add(c[len("/usr"):] if c.startswith("/usr/") else "/usr" + c)
        # One dpkg query for all the spellings of the path (merged /usr: /lib is /usr/lib).
        r = run(["dpkg", "-S"] + sorted(candidates))
        m = re.search(r"^([^:\s]+)(:[^:\s]+)?: ", r.stdout, re.M)
        owners[soname] = m.group(1) if m else None
    return owners


def check_dependencies(root, depends):
    names = {re.split(r"[ (]", d.strip())[0] for alt in depends.split(",") for d in alt.split("|") if d.strip()}
    check(re.search(r"\(>= [^)]+\)", depends) is not None, "Depends carries versions from dpkg-shlibdeps")
    for program in ("sitequill", "sitequill-cli"):
        binary = os.path.join(root, "usr/bin", program)
        sections = run(["readelf", "-S", binary]).stdout
        check(".debug_info" not in sections, program + " is stripped")
        needed = needed_libraries(binary)
        check(len(needed) > 0, program + " names the libraries it needs")
        for soname, package in owning_packages(binary, needed).items():
            if check(package is not None, "%s: no Debian package provides %s" % (program, soname)):
                check(package in names, "%s needs %s (%s), missing from Depends: %s" % (program, soname, package, depends))


def check_desktop_files(root):
    desktop = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
    text = open(desktop, encoding="utf-8").read()
    exec_line = re.search(r"^Exec=(\S+)", text, re.M)
    check(exec_line is not None and exec_line.group(1) == "sitequill", "the desktop entry starts sitequill")
    check(re.search(r"^Icon=%s$" % re.escape(APP_ID), text, re.M) is not None, "the desktop entry names the icon")
    if shutil.which("desktop-file-validate"):
        r = run(["desktop-file-validate", desktop])
        check(r.returncode == 0 and "error" not in r.stdout, "desktop-file-validate: " + r.stdout + r.stderr)
    else:
        print("note: desktop-file-validate missing, desktop entry not validated")
    metainfo = os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)
    if shutil.which("appstreamcli"):
        r = run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo])
        notes = [line for line in r.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
        check(r.returncode == 0 and not notes, "appstreamcli validate --pedantic: " + r.stdout + r.stderr)
        text = open(metainfo, encoding="utf-8").read()
        check("<launchable type=\"desktop-id\">%s.desktop</launchable>" % APP_ID in text,
              "the AppStream data launches the packaged desktop entry")
    else:
        print("note: appstreamcli missing, AppStream data not validated")


def paragraphs(text):
    """The fields of each paragraph of a deb822 file: {name: value}, continuation lines joined."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line.strip()
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        result.append(fields)
    return result


def check_copyright(root, source):
    """/usr/share/doc/sitequill/copyright in the machine-readable format: a header, Files paragraphs
    whose patterns name files of the source tree, and the text of every licence they name."""
    path = os.path.join(root, "usr/share/doc/sitequill/copyright")
    if not check(os.path.isfile(path), "the package has a copyright file"):
        return
    parts = paragraphs(open(path, encoding="utf-8").read())
    check(parts[0].get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"),
          "the copyright file starts with the machine-readable Format header")
    files = [p for p in parts[1:] if "Files" in p]
    check(files and files[0]["Files"] == "*", "the first Files paragraph covers every file")
    texts = {p["License"].split("\n")[0] for p in parts[1:] if "Files" not in p and "License" in p}
    for p in files:
        check("Copyright" in p and "License" in p, "Files: %s has Copyright and License" % p["Files"])
        first_line = p.get("License", "").split("\n")
        for name in re.split(r"\s+(?:and|or)\s+", first_line[0]):
            check(name in texts or len(first_line) > 1, "licence %s has no text in the copyright file" % name)
        for pattern in p["Files"].split():
            check(glob.glob(os.path.join(source, pattern)), "copyright: %s names no source file" % pattern)


def check_lintian(deb):
    if shutil.which("lintian") is None:
        print("note: lintian missing, package not checked by lintian")
        return
    r = run(["lintian", "--no-tag-display-limit", deb])
    print(r.stdout.strip())
    errors = [line for line in r.stdout.splitlines() if line.startswith("E: ")]
    check(not errors, "lintian reports errors:\n" + "\n".join(errors))


def normalise(text):
    return " ".join(text.split())


def man_text(page):
    """The words of a manual page without its markup, one space between words."""
    words = []
    for line in gzip.open(page, "rt", encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith('.\\"'):
            continue
        if line.startswith("."):
            parts = line.split(None, 1)
            line = parts[1].strip('"') if len(parts) > 1 and parts[0] in (".SS", ".SH", ".B", ".BR", ".IP") else ""
        line = re.sub(r"\\f(\(..|\[[^\]]*\]|.)", "", line)
        line = line.replace("\\,", "").replace("\\/", "").replace("\\-", "-").replace("\\&", "")
        line = line.replace("\\(aq", "'").replace("\\(co", "(C)").replace("\\e", "\\")
        words.append(line)
    return normalise(" ".join(words))


def check_manual_page(root, program):
    help_run = run([os.path.join(root, "usr/bin", program), "--help"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if not check(help_run.returncode == 0 and help_run.stdout, "the packaged %s answers --help" % program):
        return
    page = man_text(os.path.join(root, "usr/share/man/man1", program + ".1.gz"))
    for line in help_run.stdout.splitlines():
        line = re.sub(r"^(Usage:|  or:)\s+", "", line)
        # Headings become the page's own section titles.
        if not line.strip() or re.fullmatch(r"(Options|Files|Examples):", line):
            continue
        check(normalise(line) in page, "%s(1) lacks a line of its --help: %s" % (program, line.strip()))


def check_installed_run_directory(root, scratch):
    """The packaged desktop program, outside its build folder, binds its settings in $XDG_DATA_HOME."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=os.path.join(scratch, "home"),
               XDG_DATA_HOME=os.path.join(scratch, "data"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_RUNTIME_DIR=scratch)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    run_dir = os.path.join(scratch, "data", "sitequill")
    program = subprocess.Popen([os.path.join(root, "usr/bin/sitequill")], env=env, cwd=scratch,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    try:
        deadline = time.time() + 60
        while time.time() < deadline and program.poll() is None:
            if glob.glob(os.path.join(run_dir, "*.lock")):
                break
            time.sleep(0.2)
        check(program.poll() is None, "the packaged desktop program is still running: "
              + (program.stderr.read().decode(errors="replace") if program.poll() is not None else ""))
        check(bool(glob.glob(os.path.join(run_dir, "*.lock"))),
              "the packaged desktop program holds its settings in %s (found: %s)" % (run_dir, os.listdir(scratch)))
        check(not os.path.exists(os.path.join(root, "usr/bin", "Korvel·Sitequill.ini.lock")),
              "no settings beside the installed program")
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
        program.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    for tool in ("dpkg-deb", "dpkg-shlibdeps"):
        if shutil.which(tool) is None:
            print("SKIPPED: %s is missing; the Debian package is neither built nor checked" % tool)
            return SKIP

    with tempfile.TemporaryDirectory(prefix="sq-deb-") as tmp:
        deb = build_package(args.cpack, args.build, os.path.join(tmp, "out"))
        print("package: %s (%d bytes)" % (os.path.basename(deb), os.path.getsize(deb)))
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        fields = check_fields(deb, args.version)
        check_files(deb)
        check_dependencies(root, fields["Depends"])
        check_desktop_files(root)
        check_copyright(root, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
        check_lintian(deb)
        for program in ("sitequill", "sitequill-cli"):
            check_manual_page(root, program)
        scratch = os.path.join(tmp, "user")
        os.makedirs(scratch, mode=0o700)
        check_installed_run_directory(root, scratch)

    if failures:
        print("%d problems with the package" % len(failures))
        return 1
    print("the package is complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())
