// Building with another namespace setting changes the derived UUIDs. UidNamespace.cpp is
// compiled here once more, with another setting, under another symbol name.

#include <gtest/gtest.h>

#include "UIDLookupListener.h"
#include "UuidTestSupport.h"

extern const TEEC_UUID AlternateUidNamespace;  // MORROWGATE_TEST_ALTERNATE_NAMESPACE

namespace morrowgate::testing {
namespace {

TEST(NamespaceSettingTest, AnotherSettingGivesItsRecordInEitherCase) {
    // The setting is given in mixed case: 0123abcd-4567-89ef-FEDC-ba9876543210.
    const TEEC_UUID expected = {
            0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    EXPECT_STREQ("0123abcd-4567-89ef-FEDC-ba9876543210", MORROWGATE_TEST_ALTERNATE_NAMESPACE);
    EXPECT_EQ(hexOf(expected), hexOf(AlternateUidNamespace));
}

// Made like the default-namespace table in UuidUtilsTest.cpp, with
// NS = "0123abcd-4567-89ef-FEDC-ba9876543210". The second column is the same name's text under
// the default namespace.
TEST(NamespaceSettingTest, DerivedUuidsFollowTheNamespaceSetting) {
    struct Case {
        const char* label;
        std::string name;
        const char* alternateText;
        const char* defaultText;
    };
    const Case cases[] = {
            {"0", "0", "C2568D46-89B1-3650-913E-50C28F4E02ED",
             "6D62B738-0262-9556-92FB-F9265B16E6A6"},
            {"9999", "9999", "693790C3-FF99-0250-8AB7-FD1ECABC0751",
             "C71E1E5B-89D3-9F5B-8B96-1B32961C12E0"},
            {"1000", "1000", "522DCF35-B992-CD54-9770-334B00E00F3F",
             "3EF7FC74-512C-E856-981E-357240591762"},
            {"55-byte application name", applicationName55(),
             "915A82B4-3255-C05D-92F1-42CACD61B51F", "CC6EC6B2-C0A5-6D55-9BB0-F3633B99AFD5"},
            {"295-byte application name", applicationName295(),
             "0F387EED-450C-7A5C-85C4-833E1DB8E003", "91256DBC-EF11-FE5A-82F3-A2C322EBD570"},
            {"empty name", "", "BB76FAD4-C435-B15D-9A26-07F22D0CF708",
             "2BB6C689-3DD8-9750-9F69-713EC0EDE3DD"},
    };
    UIDLookupListener::Impl impl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const TEEC_UUID* nameSpace : {&AlternateUidNamespace, &kDefaultNamespace}) {
            TEEC_UUID uuid;
            ASSERT_EQ(TEEC_SUCCESS,
                      impl.generate_uuid(&uuid, nameSpace, c.name.data(), c.name.size()));
            char text[37];
            ASSERT_EQ(TEEC_SUCCESS, impl.convert_uuid_to_string(&uuid, text, sizeof(text)));
            EXPECT_STREQ(nameSpace == &AlternateUidNamespace ? c.alternateText : c.defaultText,
                         text);
        }
    }
}

}  // namespace
}  // namespace morrowgate::testing
