/*
 * Tests the parts of the library around its main work: the trace hook, the component texts and
 * version, and the conversion of handles to objects. A trace call reaches either the capturing
 * hook defined here or the console writer, and the tests compare the text that arrives. The hook
 * is shared by the whole process, so a test that sets one must clear it before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qorm_utils/qorm_utils.h"

namespace {

// Holds what the last hook call received. The type starts at 99, a value no test here traces with,
// so it cannot pass for a received one.
struct Captured {
    eQORM_TraceType type = static_cast<eQORM_TraceType>(99);
    std::string text;
    int calls = 0;
};

void vCapture(volatile void* pvUserData, eQORM_TraceType eType, const char* pcFormat, va_list args) {
    auto* c = const_cast<Captured*>(static_cast<volatile Captured*>(pvUserData));
    char buf[512];
    // The text has to be formatted inside the hook, because the argument list is valid only during
    // the call.
    vsnprintf(buf, sizeof(buf), pcFormat, args);
    c->type = eType;
    c->text = buf;
    ++c->calls;
}

}  // namespace

TEST(EcatutilsQormFrame, TraceWithoutHookCallsNothingAndWithHookPassesTypeAndArguments) {
    Captured c;
    u32QORM_SetTraceHook(nullptr, nullptr);
    vQORM_Trace(eQORM_TraceType_Warning, "x=%d", 5);
    EXPECT_EQ(c.calls, 0);
    EXPECT_EQ(u32QORM_SetTraceHook(&vCapture, &c), QORM_RESULT_OK);
    vQORM_Trace(eQORM_TraceType_Warning, "x=%d", 5);
    // The hook holds the address of the local c, so it is removed before c goes out of scope.
    u32QORM_SetTraceHook(nullptr, nullptr);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.type, eQORM_TraceType_Warning);
    EXPECT_EQ(c.text, "x=5");
}

TEST(EcatutilsQormFrame, ConsoleWriterPrefixesByTypeAndCutsAt255Characters) {
    u32QORM_SetTraceHook(&vQORM_TraceToStd, nullptr);
    testing::internal::CaptureStdout();
    vQORM_Trace(eQORM_TraceType_Info, "a%s", "b");
    // The temporary string lives until the whole statement ends, so its characters stay valid
    // during the call.
    vQORM_Trace(static_cast<eQORM_TraceType>(7), "%s", std::string(300, 'z').c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    u32QORM_SetTraceHook(nullptr, nullptr);
    // The line break stands before each message, not behind it. Type 7 gets the error prefix, and
    // the limit of 255 applies to the message without its prefix: 300 characters become 255.
    EXPECT_EQ(out, "\nINFO : ab\nERROR: " + std::string(255, 'z'));
}

TEST(EcatutilsQormFrame, ComponentTextsAreCutToBufferAndDescriptionIsEmpty) {
    char buf[100];
    memset(buf, 'x', sizeof(buf));
    // Size 5 leaves four characters and the terminator. The buffer was filled with 'x' first, so a
    // missing terminator would show in the comparison.
    EXPECT_EQ(u32QORM_ComponentInfo_GetName(buf, 5), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "libq");
    EXPECT_EQ(u32QORM_ComponentInfo_GetName(buf, sizeof(buf)), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "libqorm_utils");
    EXPECT_EQ(u32QORM_ComponentInfo_GetDescription(buf, sizeof(buf)), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(u32QORM_ComponentInfo_GetVersionString(buf, sizeof(buf)), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "5.1.1");
    EXPECT_EQ(u32QORM_ComponentInfo_GetCompileDate(buf, sizeof(buf)), QORM_RESULT_OK);
    // Date and time change with each build, so only their lengths are checked: "Mmm dd yyyy" has
    // 11 characters and "hh:mm:ss" has 8.
    EXPECT_EQ(strlen(buf), 11u);
    EXPECT_EQ(u32QORM_ComponentInfo_GetCompileTime(buf, sizeof(buf)), QORM_RESULT_OK);
    EXPECT_EQ(strlen(buf), 8u);
    EXPECT_EQ(u32QORM_ComponentInfo_GetAuthor(nullptr, 10), QORM_RESULT_INVALID_ARG);
    // A size of 0 leaves no room even for the terminator.
    EXPECT_EQ(u32QORM_ComponentInfo_GetAuthor(buf, 0), QORM_RESULT_INVALID_ARG);
}

TEST(EcatutilsQormFrame, VersionWithNullPointerWritesNothing) {
    uint32_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_EQ(u32QORM_ComponentInfo_GetVersion(&a, &b, nullptr, &d), QORM_RESULT_INVALID_ARG);
    // The first pointer was valid, yet its value is still 9: all pointers must be checked before
    // the first write.
    EXPECT_EQ(a, 9u);
    EXPECT_EQ(u32QORM_ComponentInfo_GetVersion(&a, &b, &c, &d), QORM_RESULT_OK);
    EXPECT_EQ(a, 5u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(d, 0u);
}

TEST(EcatutilsQormFrame, HandleConversionRejectsZeroAllOnesForeignAndDeletedObjects) {
    // Starts as a non-null pointer, so the check below can see that a refused handle sets it to
    // null.
    xQORM_IniFileHandler* po = reinterpret_cast<xQORM_IniFileHandler*>(1);
    EXPECT_EQ(xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(0, &po), QORM_RESULT_INVALID_HANDLE);
    EXPECT_EQ(po, nullptr);
    EXPECT_EQ(xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(QORM_HANDLE_INVALID, &po),
              QORM_RESULT_INVALID_HANDLE);
    EXPECT_EQ(xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(1, nullptr), QORM_RESULT_INVALID_ARG);

    xQORM_IniFileHandlerBase base;
    // A handle is the object's address as a number. The same number is accepted for the base class
    // and refused for the derived one, so the conversion looks at the object's actual type.
    const auto hBase = static_cast<QORM_HANDLE>(reinterpret_cast<uintptr_t>(&base));
    EXPECT_EQ(xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(hBase, &po), QORM_RESULT_INVALID_HANDLE);
    xQORM_IniFileHandlerBase* pb = nullptr;
    EXPECT_EQ(xQORM_IniFileHandlerBase::u32ConvertHandleToObjectPtr(hBase, &pb), QORM_RESULT_OK);
    EXPECT_EQ(pb, &base);

    // A number that never named an object is refused without being read.
    int notAnObject = 0;
    EXPECT_EQ(xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(
                  static_cast<QORM_HANDLE>(reinterpret_cast<uintptr_t>(&notAnObject)), &po),
              QORM_RESULT_INVALID_HANDLE);

    QORM_HANDLE h = 0;
    EXPECT_EQ(u32QORM_IniFileHandler_Create(nullptr), QORM_RESULT_INVALID_ARG);
    ASSERT_EQ(u32QORM_IniFileHandler_Create(&h), QORM_RESULT_OK);
    // Delete overwrites h with the invalid value, so the old number is kept here to show that a
    // stale copy is refused as well.
    const QORM_HANDLE copy = h;
    EXPECT_EQ(u32QORM_IniFileHandler_Delete(&h), QORM_RESULT_OK);
    EXPECT_EQ(h, QORM_HANDLE_INVALID);
    EXPECT_EQ(u32QORM_IniFileHandler_Delete(&h), QORM_RESULT_INVALID_HANDLE);
    EXPECT_EQ(u32QORM_IniFileHandler_Reset(copy), QORM_RESULT_INVALID_HANDLE);
    // No variable to read the handle from: refused, not dereferenced.
    EXPECT_EQ(u32QORM_IniFileHandler_Delete(nullptr), QORM_RESULT_INVALID_ARG);
}
