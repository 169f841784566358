#!/usr/bin/env python3
"""The message-id check finds every id in every form the sources write one, so that a text
taken out of the table fails it.

Usage: check-msg-ids-test.py TABLE FOLDER...   (the shipped table and the source folders)
"""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check-msg-ids.py")
_spec = importlib.util.spec_from_file_location("check_msg_ids", SCRIPT)
check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check)

TABLE = None
FOLDERS = []

# The texts of the table that no source reports (kept for the server's and other clients'
# reports). Every other id of the table must be found.
UNREPORTED = {"I0001", "W0972", "E0003", "E0278", "E0697", "E0999"}

# Each form a source writes an id in: the files, and the ids the check must find there.
FORMS = [
    ("literal", {"a.cpp": "Report(0x80000010, path);\n"}, ["E0016"]),
    ("class base plus number", {"a.cpp": "Report(0x40000000 + 12, path);\n"}, ["W0012"]),
    ("typed constant", {"a.cpp": "constexpr TMsgID MSG_GONE = 0xC0000003;\n"}, ["N0003"]),
    ("plain constant", {"a.cpp": "constexpr unsigned int MSG_RESTORED = 0x13;\n"
                                 "static const uint32_t kMsgDone = 40;\n"}, ["I0019", "I0040"]),
    ("number in a call", {"a.cpp": "proxy->ReportMessage(30, text);\n"}, ["I0030"]),
    ("struct of ids", {"a.cpp": "struct TWrite\n{\n    TMsgID m_nDone, m_nDenied;\n"
                                "    bool m_bPath;\n};\n"
                                "constexpr TWrite kAdd = {47, 0x4000007f, 2};\n"
                                "constexpr TWrite kAll[] = {{46, 0x4000007d, 3}};\n"},
     ["I0047", "W0127", "I0046", "W0125"]),
    ("range to a LAST code", {
        "a.h": "enum TRx\n{\n    RX_NOTICE_FIRST = 12,\n    RX_NOTICE_LAST = 15,\n};\n",
        "a.cpp": "#include \"a.h\"\nconstexpr unsigned int MSG_NOTICE_FIRST = 0x400000c1;\n"
                 "void F(int code) { Report(MSG_NOTICE_FIRST + (code - RX_NOTICE_FIRST), p); }\n"},
     ["W0193", "W0194", "W0195", "W0196"]),
    ("range of numbered codes", {
        "b.h": "enum TRx\n{\n    RX_PATH_1 = 4,\n    RX_PATH_2 = 5,\n    RX_PATH_3 = 6,\n"
               "    RX_PATH_NOTICE = 9,\n};\n",
        "b.cpp": "#include \"dir/b.h\"\nconstexpr unsigned int MSG_PATH_1 = 0x800002a7;\n"
                 "void F(CBuffer& msg)\n{\n"
                 "    Report(MSG_PATH_1 + (msg.GetMsgCode() - RX_PATH_1), text);\n}\n"},
     ["E0679", "E0680", "E0681"]),
]


def number_of(text):
    base = {"I": 0, "W": 0x40000000, "E": 0x80000000, "N": 0xC0000000}[text[0]]
    return base + int(text[1:])


def write_table(path, ids):
    with open(path, "w", encoding="utf-8") as out:
        out.write("<Messages>\n")
        for text in sorted(ids):
            out.write('  <Message ID="%s">%s</Message>\n' % (text, text))
        out.write("</Messages>\n")


def run_check(table, folders):
    return subprocess.run([sys.executable, SCRIPT, table] + folders, capture_output=True,
                          text=True)


class FormsTest(unittest.TestCase):
    def test_each_form_needs_each_of_its_ids(self):
        for name, files, ids in FORMS:
            with self.subTest(form=name), tempfile.TemporaryDirectory() as root:
                for file, text in files.items():
                    with open(os.path.join(root, file), "w", encoding="utf-8") as out:
                        out.write(text)
                found = {check.id_text(i) for i in check.source_ids([root])}
                self.assertEqual(found, set(ids))
                table = os.path.join(root, "msgs.xml")
                write_table(table, ids)
                self.assertEqual(run_check(table, [root]).returncode, 0)
                for gone in ids:
                    write_table(table, set(ids) - {gone})
                    result = run_check(table, [root])
                    self.assertEqual(result.returncode, 1, gone)
                    self.assertIn(gone, result.stderr)

    def test_a_range_whose_end_is_unknown_fails(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "a.cpp"), "w", encoding="utf-8") as out:
                out.write("constexpr unsigned int MSG_FIRST = 0x80000010;\n"
                          "void F(int c) { Report(MSG_FIRST + (c - RX_ELSEWHERE), p); }\n")
            table = os.path.join(root, "msgs.xml")
            write_table(table, ["E0016"])
            result = run_check(table, [root])
            self.assertEqual(result.returncode, 1)
            self.assertIn("not known", result.stderr)


class SourcesTest(unittest.TestCase):
    """On the program's own sources: each text of the table, taken out, fails the check."""

    def test_every_text_of_the_table_is_reported_by_a_source(self):
        have = check.table_ids(TABLE)
        found = check.source_ids(FOLDERS)
        self.assertNotIn(-1, found)
        missing = {check.id_text(i) for i in have if i not in found}
        self.assertLessEqual(missing, UNREPORTED)
        for text in ["I0019", "I0020", "I0021", "I0030", "I0040", "I0041", "I0046", "I0052",
                     "I0053", "I0054", "I0055", "W0196", "E0681"]:
            self.assertIn(number_of(text), found, text)

    def test_the_shipped_table_without_one_text_fails(self):
        with tempfile.TemporaryDirectory() as root:
            have = {check.id_text(i) for i in check.table_ids(TABLE)}
            table = os.path.join(root, "msgs.xml")
            write_table(table, have - {"I0019"})
            result = run_check(table, FOLDERS)
            self.assertEqual(result.returncode, 1)
            self.assertIn("I0019", result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    TABLE = sys.argv[1]
    FOLDERS = sys.argv[2:]
    unittest.main(argv=sys.argv[:1])
