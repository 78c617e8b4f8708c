#!/usr/bin/env python3
"""Proves that scripts/check-translations fails, naming the text, on each fault
it exists to catch, and passes on code that uses only catalogue keys.

Usage: test_check_translations.py [--lupdate PATH] [unittest options]
"""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-translations")
CATALOGUE = os.path.join(ROOT, "app", "core", "i18n", "tavovpn_sw.ts")
GLOSSARY = os.path.join(ROOT, "app", "core", "i18n", "glossary.md")
UNTRANSLATED = os.path.join(HERE, "fixture", "untranslated")
TRANSLATED = os.path.join(HERE, "fixture", "translated")
LUPDATE = "/usr/lib/qt6/bin/lupdate"


def load_check_module():
    loader = importlib.machinery.SourceFileLoader("check_translations", CHECK)
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


check = load_check_module()


def line_of(path, needle):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if needle in line:
                return number
    raise AssertionError("%s not in %s" % (needle, path))


def run_check(source, catalogue=CATALOGUE, lupdate=None, glossary=GLOSSARY, extra=()):
    done = subprocess.run(
        [sys.executable, CHECK, "--lupdate", lupdate or LUPDATE, "--source", source,
         "--catalogue", catalogue, "--glossary", glossary, *extra],
        capture_output=True, text=True, timeout=600)
    return done.returncode, done.stdout + done.stderr


class SourceTexts(unittest.TestCase):
    def test_untranslated_texts_fail_and_are_named_with_their_place(self):
        rc, out = run_check(UNTRANSLATED)
        self.assertEqual(rc, 1, out)
        for text, file in [
            ("Refresh servers", "app/fixture_screen.cpp"),
            ("cancel", "app/fixture_screen.cpp"),  # keys are case-sensitive
            ("Wrapped text", "app/fixture_screen.cpp"),  # lupdate skips it
            ("Free function text", "app/fixture_screen.cpp"),  # lupdate skips it
            ("Untranslated QML line", "app/FixtureScreen.qml"),
        ]:
            place = "%s:%d" % (file, line_of(os.path.join(UNTRANSLATED, file), '"%s"' % text))
            self.assertIn('"%s"  (%s)' % (text, place), out)
        self.assertIn("5 text(s) in the code are not in the catalogue", out)
        self.assertNotIn('"Cancel"', out)
        self.assertNotIn('"{0} min"', out)

    def test_code_using_only_keys_passes(self):
        rc, out = run_check(TRANSLATED)
        self.assertEqual(rc, 0, out)
        self.assertIn("all 7 texts in the code are in it", out)

    def test_a_text_added_later_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "tree")
            shutil.copytree(TRANSLATED, src)
            qml = os.path.join(src, "app", "FixtureScreen.qml")
            with open(qml, encoding="utf-8") as f:
                text = f.read()
            with open(qml, "w", encoding="utf-8") as f:
                f.write(text.replace("Column {", 'Column {\n    Text { text: qsTr("Brand new label") }', 1))
            rc, out = run_check(src)
        self.assertEqual(rc, 1, out)
        self.assertIn('"Brand new label"  (app/FixtureScreen.qml:4)', out)

    def test_a_tree_without_any_text_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "app"))
            with open(os.path.join(tmp, "app", "empty.cpp"), "w") as f:
                f.write("int main() { return 0; }\n")
            rc, out = run_check(tmp)
        self.assertEqual(rc, 1, out)
        self.assertIn("found no text to translate", out)

    def test_a_lupdate_that_extracts_nothing_fails_loudly(self):
        with tempfile.TemporaryDirectory() as tmp:
            empty_ts = os.path.join(tmp, "empty-lupdate")
            with open(empty_ts, "w") as f:
                # Writes a valid but empty file to the path after -ts.
                f.write('#!/bin/sh\nwhile [ "$1" != "-ts" ]; do shift; done\n'
                        "printf '<TS version=\"2.1\"></TS>' > \"$2\"\n")
            os.chmod(empty_ts, 0o755)
            for name, lupdate, expected in [
                ("exits with an error", "/bin/false", "lupdate failed with exit code 1"),
                ("writes no file", "/bin/true", "lupdate wrote no file"),
                ("extracts nothing", empty_ts, "does not extract"),
                ("is missing", os.path.join(tmp, "no-such-lupdate"), "cannot run lupdate"),
            ]:
                with self.subTest(name):
                    rc, out = run_check(TRANSLATED, lupdate=lupdate)
                    self.assertEqual(rc, 1, out)
                    self.assertIn(expected, out)


def mutate(old, new, count=1):
    def apply(text):
        assert text.count(old) >= count, old
        return text.replace(old, new, count)
    return apply


def append_message(key, value):
    def apply(text):
        row = "    <message>\n        <source>%s</source>\n        <translation>%s</translation>\n" \
              "    </message>\n</context>" % (key, value)
        return text.replace("</context>", row, 1)
    return apply


class Catalogue(unittest.TestCase):
    """Each case spoils one row of a copy of the real catalogue."""

    CASES = [
        ("unfinished value",
         mutate("<translation>Kinga ya VPN ikikatika</translation>",
                '<translation type="unfinished">Kinga ya VPN ikikatika</translation>'),
         ['"Kill switch" has no finished Swahili value']),
        ("empty value",
         mutate("<translation>Vifaa</translation>", "<translation></translation>"),
         ['"Devices" has an empty Swahili value']),
        ("lost placeholder",
         mutate("<translation>Hadi {0}</translation>", "<translation>Hadi</translation>"),
         ['"Until {0}": its value "Hadi" lost {0}']),
        ("renamed placeholder",
         mutate("Zimebaki dakika {minutes} za {app} leo.", "Zimebaki dakika {dakika} za {app} leo."),
         ['"{minutes} minutes left for {app} today."', "lost {minutes} and added {dakika}"]),
        ("duplicate key", append_message("Save", "Hifadhi"),
         ['"Save" appears more than once']),
        ("fixed value changed",
         mutate("<translation>Ghairi</translation>", "<translation>Acha</translation>"),
         ['the fixed row "Cancel" must read "Ghairi", not "Acha"']),
        ("self-mapping key translated",
         mutate("<translation>VPN</translation>", "<translation>Mtandao binafsi</translation>"),
         ['the fixed row "VPN" must read "VPN"']),
        ("fixed row removed",
         mutate("    <message>\n        <source>Pro and up.</source>\n"
                "        <translation>Pro na zaidi.</translation>\n    </message>\n", ""),
         ["the fixed row \"Pro and up.\" is missing", "keys digest"]),
        ("row added among the fixed ones",
         mutate("    <message>\n        <source>Save</source>",
                "    <message>\n        <source>Saved twice</source>\n"
                "        <translation>Imehifadhiwa mara mbili</translation>\n    </message>\n"
                "    <message>\n        <source>Save</source>"),
         ["keys digest", "new rows go after them"]),
        ("added row without a value",
         append_message("Tap to try", ""),
         ['"Tap to try" has an empty Swahili value']),
        ("key retyped with curly quotes",
         mutate('Turn on "Usage access" for TavoVPN.', "Turn on “Usage access” for TavoVPN."),
         ["Turn on “Usage access” for TavoVPN.\" holds curly quotes", "keys digest"]),
        ("key retyped with three dots",
         mutate("<source>Connecting…</source>", "<source>Connecting...</source>"),
         ['the fixed row "Connecting…" is missing', "keys digest"]),
        ("second context",
         mutate("</context>", "</context>\n<context>\n    <name>Other</name>\n</context>"),
         ['exactly one context named TavoVPN, found "TavoVPN", "Other"']),
        ("wrong language",
         mutate('language="sw_TZ"', 'language="en"'),
         ['the catalogue\'s language is "en", expected "sw_TZ"']),
        ("not XML", mutate("</TS>", "</T>"), ["cannot read the catalogue"]),
        ("a form the glossary rules out",
         mutate("<translation>Ulinzi dhidi ya utapeli na programu hasidi</translation>",
                "<translation>Kinga dhidi ya utapeli na programu hasidi</translation>"),
         ['"Scam & malware protection": its value', 'uses "kinga"']),
        ("phone wording on a computer",
         mutate("Hutengeneza funguo mpya za kifaa hiki.", "Hutengeneza funguo mpya za simu hii."),
         ['"Makes new keys for this computer. Use it if a server stops connecting."',
          'uses "simu hii"']),
        ("a size with its unit last",
         mutate("Alika rafiki: +GB 1", "Alika rafiki: +1 GB"),
         ['"Invite a friend: +1 GB": its value "Alika rafiki: +1 GB" uses']),
        ("a form ruled out only without its neighbour",
         mutate("<translation>Za hivi karibuni</translation>",
                "<translation>Ulizotumia karibuni</translation>"),
         ['"Recent": its value "Ulizotumia karibuni" uses']),
    ]

    def test_a_broken_glossary_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "glossary.md")
            for table, expected in [
                ("| English | Swahili | Avoid | Allowed |\n|---|---|---|---|\n"
                 "| focus | umakini | kuzingatia( | |\n", "is not a valid pattern"),
                ("| English | Swahili | Avoid | Allowed |\n|---|---|---|---|\n"
                 "| focus | umakini |\n", "2 cells, expected 4"),
                ("No table here.\n", "holds no table of terms"),
            ]:
                with self.subTest(expected):
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(table)
                    rc, out = run_check(TRANSLATED, glossary=path)
                    self.assertEqual(rc, 1, out)
                    self.assertIn(expected, out)

    def test_rows_added_after_the_table_pass(self):
        with open(CATALOGUE, encoding="utf-8") as f:
            original = f.read()
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "tavovpn_sw.ts")
            with open(path, "w", encoding="utf-8") as f:
                f.write(append_message("A row added later {0}", "Mstari ulioongezwa {0}")(original))
            rc, out = run_check(TRANSLATED, catalogue=path)
            self.assertEqual(rc, 0, out)

    def test_each_fault_fails_and_is_named(self):
        with open(CATALOGUE, encoding="utf-8") as f:
            original = f.read()
        for name, spoil, expected in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "tavovpn_sw.ts")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(spoil(original))
                rc, out = run_check(TRANSLATED, catalogue=path)
                self.assertEqual(rc, 1, out)
                for fragment in expected:
                    self.assertIn(fragment, out)


SERVICE_TABLE = """const QHash<QString, QString> table{
    {"Ticket closed.", "Ombi limefungwa."},
    {"We sent a new code to {0}.", "Tumetuma msimbo mpya kwenda {0}."},
    {"That code is not right. Check the email and try again.",
     "Msimbo huo si sahihi. "
     "Angalia barua pepe kisha ujaribu tena."},
};
"""
SERVICE_SEED = """using messages::swahiliText;
const Words kAway = {"Our staff are away now.", swahiliText("Wahudumu wetu hawapo kwa sasa.")};
void seed() {
    const QList<QVariantList> features{
        {"business", 3, 1, "Priority support", messages::swahiliText("Msaada wa kipaumbele")},
    };
    const QJsonObject shown{{"status", "tiketi"}};
}
"""


class ServiceTexts(unittest.TestCase):
    """The service's message table and marked seeded texts, read against the glossary."""

    CASES = [
        ("a table value the glossary rules out",
         "messages.cpp", mutate('"Ombi limefungwa."', '"Tiketi imefungwa."'),
         ['service/messages.cpp:2: the service\'s Swahili "Tiketi imefungwa." (for "Ticket closed.")',
          'uses "tiketi"']),
        ("a marked seeded text the glossary rules out",
         "seed.cpp", mutate("Msaada wa kipaumbele", "Msaada wa kwanza"),
         ['service/seed.cpp:5:', '(for "Priority support") uses "msaada wa kwanza"']),
        ("a marked text whose English is in another statement",
         "seed.cpp", mutate("Wahudumu wetu", "Wafanyakazi wetu"),
         ['(for "Our staff are away now.") uses "wafanyakazi"']),
        ("a lost placeholder",
         "messages.cpp", mutate("kwenda {0}.", "kwako."),
         ['for "We sent a new code to {0}." lost {0}']),
        ("one English text with two values",
         "messages.cpp", mutate("};", '    {"Ticket closed.", "Ombi lako limefungwa."},\n};'),
         ['the service gives "Ticket closed." the Swahili "Ombi lako limefungwa." here and '
          '"Ombi limefungwa." at service/messages.cpp:2']),
    ]

    def tree(self, tmp, files):
        src = os.path.join(tmp, "tree")
        shutil.copytree(TRANSLATED, src)
        os.makedirs(os.path.join(src, "service"))
        for name, text in files.items():
            with open(os.path.join(src, "service", name), "w", encoding="utf-8") as f:
                f.write(text)
        return src

    def test_glossary_forms_pass_and_only_the_table_and_marked_texts_are_read(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = self.tree(tmp, {"messages.cpp": SERVICE_TABLE, "seed.cpp": SERVICE_SEED})
            rc, out = run_check(src, extra=["--service", "service"])
        self.assertEqual(rc, 0, out)
        self.assertIn("the service's 5 Swahili texts follow the glossary", out)

    def test_each_fault_fails_and_is_named(self):
        for name, file, spoil, expected in self.CASES:
            files = {"messages.cpp": SERVICE_TABLE, "seed.cpp": SERVICE_SEED}
            files[file] = spoil(files[file])
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                rc, out = run_check(self.tree(tmp, files), extra=["--service", "service"])
                self.assertEqual(rc, 1, out)
                for fragment in expected:
                    self.assertIn(fragment, out)

    def test_a_service_without_texts_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = self.tree(tmp, {"main.cpp": 'int main() { return puts("hi"); }\n'})
            rc, out = run_check(src)
            self.assertEqual(rc, 1, out)
            self.assertIn("found no Swahili text in the service's sources service", out)
            rc, out = run_check(src, extra=["--service", "no-such-folder"])
            self.assertEqual(rc, 1, out)
            self.assertIn("no-such-folder does not exist", out)


class Scanner(unittest.TestCase):
    """The scanner that backs lupdate up: which literals count as texts."""

    CASES = [
        # (source, is QML, texts found)
        ('x = t("Plain");', False, ["Plain"]),
        ('x = state->t(QStringLiteral("Wrapped"));', False, ["Wrapped"]),
        ('x = t(QString::fromUtf8("From UTF-8"));', False, ["From UTF-8"]),
        ('x = t(u"Suffixed"_s);', False, ["Suffixed"]),
        ('x = tr("With language", language);', False, ["With language"]),
        ('x = t("Joined " "over two literals");', False, ["Joined over two literals"]),
        ('x = t(QStringLiteral(\n    "Over a line"));', False, ["Over a line"]),
        ('x = t("Quote \\" and \\u2192 and \\xe2\\x80\\xa6");', False, ['Quote " and → and …']),
        ('x = t(R"(Raw "quoted")");', False, ['Raw "quoted"']),
        ("c = '\"'; n = 1'000; x = t(\"After a char\");", False, ["After a char"]),
        ('const char *k[] = {QT_TR_NOOP("Marked")};', False, ["Marked"]),
        ('QString t(const QString &text) const { return tr(text, lang); }', False, []),
        ('// t("In a comment")\n/* t("In a block") */', False, []),
        ('x = at("Other function"); y = t(name); z = cat("Other");', False, []),
        ('x = t("Built " + name);', False, []),
        ("text: qsTr('Single quoted')", True, ["Single quoted"]),
        ('text: qsTranslate("Ctx", "Second argument")', True, ["Second argument"]),
        ('text: qsTr("Filled {0}").replace("{0}", n)', True, ["Filled {0}"]),
        ("text: `not ${a} text`; b: qsTr(`Template`)", True, ["Template"]),
    ]

    def test_literal_forms(self):
        for source, qml, expected in self.CASES:
            with self.subTest(source), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "probe.qml" if qml else "probe.cpp")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(source)
                self.assertEqual([text for text, _ in check.scan_file(path)], expected)


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--lupdate":
        LUPDATE = args[1]
        args = args[2:]
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)
