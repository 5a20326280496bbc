#!/usr/bin/env python3
"""The exported-symbols check must see every symbol another module can bind to, name it the same
way on every toolchain, and report each difference from the list."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_exported_symbols as check  # noqa: E402

CXXFILT = os.environ.get("CXXFILT", "c++filt")

HEADER = """
Symbol table '.dynsym' contains 9 entries:
   Num:    Value          Size Type    Bind   Vis      Ndx Name
     0: 0000000000000000     0 NOTYPE  LOCAL  DEFAULT  UND 
"""


def row(name, kind="FUNC", bind="GLOBAL", visibility="DEFAULT", section="14"):
    return f"     1: 0000000000009800    32 {kind:7} {bind:6} {visibility:8} {section:>3} {name}\n"


START = "_ZN17UIDLookupListener5startEv"
GRACE = "_ZN17UIDLookupListener4Impl13StopHandshake9beginStopEv"


class ReadTest(unittest.TestCase):
    def symbols(self, rows):
        return check.library_symbols(HEADER + "".join(rows), CXXFILT)

    def test_everySymbolAnotherModuleCanBindTo_isRead(self):
        cases = {
            "global function": (row(START), "UIDLookupListener::start()"),
            "weak template code": (
                row("_ZNSt6vectorIhSaIhEE17_M_default_appendEm", bind="WEAK"),
                "std::vector<unsigned char, std::allocator<unsigned char>>::"
                "_M_default_append(unsigned long)"),
            "unique object": (row("_ZZN1X1fEvE3tag", kind="OBJECT", bind="UNIQUE", section="25"),
                              "X::f()::tag"),
            "protected data": (row("UID_NAMESPACE", kind="OBJECT", visibility="PROTECTED"),
                               "UID_NAMESPACE"),
            "versioned definition": (row(START + "@@MORROWGATE_1"),
                                     "UIDLookupListener::start()@@MORROWGATE_1"),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(self.symbols([text]), {expected})

    def test_whatNoOtherModuleCanBindTo_isIgnored(self):
        rows = [
            row("pthread_create@GLIBC_2.34 (2)", section="UND"),
            row("_ZN17UIDLookupListener4Impl8dispatchEv", bind="LOCAL"),
            row(GRACE, visibility="HIDDEN"),
        ]
        self.assertEqual(self.symbols(rows), set())

    def test_constructorsAndDestructors_areToldApartByVariant(self):
        rows = [row("_ZN17UIDLookupListenerC1Ei"), row("_ZN17UIDLookupListenerC2Ei"),
                row("_ZN17UIDLookupListener4ImplD2Ev"),
                row("_ZTv0_n24_N3com8tarvelon6ostrel5kelmo3api9velmacord17IGetClientAppInfoD0Ev"),
                row("_ZN15GetAppInfoForTA7getInfoEiPSt6vectorIN7android8String16ESaIS2_EEPS0_IhSa"
                    "IhEEPb")]
        self.assertEqual(self.symbols(rows), {
            "UIDLookupListener::UIDLookupListener(int) [complete object]",
            "UIDLookupListener::UIDLookupListener(int) [base object]",
            "UIDLookupListener::Impl::~Impl() [base object]",
            "virtual thunk to com::tarvelon::ostrel::kelmo::api::velmacord::IGetClientAppInfo::"
            "~IGetClientAppInfo() [deleting]",
            "GetAppInfoForTA::getInfo(int, std::vector<android::String16, "
            "std::allocator<android::String16>>*, std::vector<unsigned char, "
            "std::allocator<unsigned char>>*, bool*)",
        })


class NormaliseTest(unittest.TestCase):
    def test_toolchainSpellings_giveOneName(self):
        cases = {
            "ABI tag": ("X::name[abi:cxx11]() const", "X::name() const"),
            "libc++ namespace": (
                "A::f(std::__1::vector<std::__1::basic_string<char>>*)",
                "A::f(std::vector<std::basic_string<char>>*)"),
            "NDK libc++ namespace": ("A::f(std::__ndk1::vector<int>*)", "A::f(std::vector<int>*)"),
            "spaced brackets": ("A<B<C<int> > >::f()", "A<B<C<int>>>::f()"),
            "integer types kept": ("A::f(unsigned long long)", "A::f(unsigned long long)"),
        }
        for name, (demangled, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(check.normalise(demangled), expected)


class CompareTest(unittest.TestCase):
    def test_differences_nameEveryEntryOnItsSide(self):
        listed = check.listed_symbols("""
            # the entry point
            UIDLookupListener::start()

            UID_NAMESPACE
            """)
        exported = {"UIDLookupListener::start()",
                    "UIDLookupListener::Impl::StopHandshake::beginStop()"}
        unexpected, missing = check.differences(exported, listed)
        self.assertEqual(unexpected, ["UIDLookupListener::Impl::StopHandshake::beginStop()"])
        self.assertEqual(missing, ["UID_NAMESPACE"])
        text = check.report("lib.so", "lib.symbols", unexpected, missing)
        self.assertIn("lib.so exports 1 symbol(s) that lib.symbols does not list", text)
        self.assertIn("  + UIDLookupListener::Impl::StopHandshake::beginStop()", text)
        self.assertIn("lib.symbols lists 1 symbol(s) that lib.so does not export", text)
        self.assertIn("  - UID_NAMESPACE", text)

    def test_sameSymbols_giveNoDifference(self):
        names = {"UIDLookupListener::start()", "UID_NAMESPACE"}
        self.assertEqual(check.differences(names, set(names)), ([], []))


if __name__ == "__main__":
    unittest.main()
