/*
 * Tests reading, changing and writing ini files through the handle functions. Each test gets a
 * fresh handler and folder from the fixture, loads text with parse or sets keys directly, and then
 * looks at single values or at the lines the handler holds. Those lines are seen by writing them
 * to a file and reading it back, so many checks rest on the exact write-back that the first test
 * proves. The number tests also fix how each getter treats prefixes, range and unreadable text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTempDir.h"
#include "qorm_utils/qorm_utils.h"

namespace {

// gtest makes a new fixture object for each test, so no lines or files carry over between tests.
// If the handler cannot be created, the ASSERT in SetUp keeps the test body from running.
class EcatutilsQormIni : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(u32QORM_IniFileHandler_Create(&h), QORM_RESULT_OK); }
    void TearDown() override { u32QORM_IniFileHandler_Delete(&h); }

    // Returns the result without checking it, as some tests expect a failure. A further call
    // replaces what the handler held before, so one test can load several texts in turn.
    uint32_t parse(const std::string& content) {
        return u32QORM_IniFileHandler_ParseFile(h, tmp.write("in.ini", content).c_str());
    }
    // The lines as held: written out with one line feed between two lines,
    // so the file split at its line feeds gives them back.
    std::vector<std::string> lines() {
        const std::string out = tmp.path("lines.ini");
        // The last argument allows overwriting, which is needed because a test may call this
        // several times with the same file name.
        EXPECT_EQ(u32QORM_IniFileHandler_GenerateFile(h, out.c_str(), 1), QORM_RESULT_OK);
        const std::string text = TestTempDir::read(out);
        std::vector<std::string> v;
        // Without this check the loop would return one empty line for an empty file, and an
        // emptied handler could not be told from one with content.
        if (text.empty()) {
            return v;
        }
        size_t start = 0;
        // A line feed at the end yields a last empty line: "a\n" gives "a" and "". In that case
        // start equals the text size, which both find and substr accept.
        for (;;) {
            const size_t lf = text.find('\n', start);
            v.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
            if (lf == std::string::npos) {
                break;
            }
            start = lf + 1;
        }
        return v;
    }
    // The default "dflt" appears in none of the loaded files, so getting it back means that the
    // key was not found.
    std::string getString(const char* sec, const char* key, const char* def = "dflt") {
        char buf[128];
        EXPECT_EQ(u32QORM_IniFileHandler_GetValueString(h, sec, key, buf, sizeof(buf), def), QORM_RESULT_OK);
        return buf;
    }
    std::string writeBack() {
        const std::string out = tmp.path("out.ini");
        EXPECT_EQ(u32QORM_IniFileHandler_GenerateFile(h, out.c_str(), 1), QORM_RESULT_OK);
        return TestTempDir::read(out);
    }

    TestTempDir tmp;
    QORM_HANDLE h = 0;
};

}  // namespace

TEST_F(EcatutilsQormIni, LoadAndWriteBackReproducesFilesByteForByte) {
    // The cases cover carriage returns, a missing last line feed, blanks around a key, line feeds
    // alone, and keys above the first header. None of these may be tidied up on the way through.
    const std::string files[] = {
        "[A]\nx = 1\n[B]\nx = 2\n",
        "[A]\r\nx = 1\r\n; comment\r\n\r\n",
        "no trailing line feed\n[S]\n  k=v  ",
        "\n\n\n",
        "key = value before any header\n[S]\n# c\nk = 1",
    };
    for (const auto& content : files) {
        ASSERT_EQ(parse(content), QORM_RESULT_OK);
        EXPECT_EQ(writeBack(), content);
    }
    parse("[A]\nx = 1\n[B]\nx = 2\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{"[A]", "x = 1", "[B]", "x = 2", ""}));
}

TEST_F(EcatutilsQormIni, ByteOrderMarkIsDroppedOnLoadAndNeverWritten) {
    // The three bytes are the UTF-8 byte order mark. If they stayed, the first line would not
    // start with '[' and could not be read as the header of S.
    ASSERT_EQ(parse("\xEF\xBB\xBF[S]\na = 1"), QORM_RESULT_OK);
    EXPECT_EQ(lines().front(), "[S]");
    EXPECT_EQ(getString("S", "a"), "1");
    EXPECT_EQ(writeBack(), "[S]\na = 1");
}

TEST_F(EcatutilsQormIni, KeysIgnoreCaseWhileSectionsAreExact) {
    // Blanks around a key and its value do not count, but blanks inside the brackets belong to the
    // name: "Net" and " Net " are two sections.
    ASSERT_EQ(parse("[Net]\n  Addr  =  10.0.0.1  \n[ Net ]\nAddr = other\n"), QORM_RESULT_OK);
    EXPECT_EQ(getString("Net", "addr"), "10.0.0.1");
    EXPECT_EQ(getString("net", "addr"), "dflt");
    EXPECT_EQ(getString(" Net ", "Addr"), "other");
    uint64_t len = 99;
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueLength(h, "Net", "ADDR", &len), QORM_RESULT_OK);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueLength(h, "Net", "missing", &len), QORM_RESULT_FAILED);
    EXPECT_EQ(len, 0u);
    int32_t exists = -1;
    EXPECT_EQ(u32QORM_IniFileHandler_KeyExists(h, "Net", "addr", &exists), QORM_RESULT_OK);
    EXPECT_EQ(exists, 1);
    // A missing key is a normal answer here, given through exists with an OK result, whereas
    // GetValueLength reports it as a failure.
    EXPECT_EQ(u32QORM_IniFileHandler_KeyExists(h, "Net", "nope", &exists), QORM_RESULT_OK);
    EXPECT_EQ(exists, 0);
}

TEST_F(EcatutilsQormIni, RepeatedSectionsFormOneSectionAndTheFirstKeyWins) {
    ASSERT_EQ(parse("[S]\na = 1\n[T]\n[S]\na = 2"), QORM_RESULT_OK);
    EXPECT_EQ(getString("S", "a"), "1");
    EXPECT_EQ(u32QORM_IniFileHandler_SetValueString(h, "S", "A", "3"), QORM_RESULT_OK);
    // Setting replaces the first matching line as a whole, so the key takes the caller's spelling
    // "A". The second "a" further down stays untouched.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "A = 3", "[T]", "[S]", "a = 2"}));
}

TEST_F(EcatutilsQormIni, KeysAboveTheFirstHeaderBelongToTheEmptySection) {
    ASSERT_EQ(parse("top = 1\n[S]\nx = 2"), QORM_RESULT_OK);
    EXPECT_EQ(getString("", "top"), "1");
    ASSERT_EQ(parse("[S]\nx = 2"), QORM_RESULT_OK);
    EXPECT_EQ(u32QORM_IniFileHandler_SetValueString(h, "", "new", "v"), QORM_RESULT_OK);
    // The empty section has no header, so its new key must go above the first one; anywhere below
    // it would belong to S.
    EXPECT_EQ(lines(), (std::vector<std::string>{"new = v", "[S]", "x = 2"}));
}

TEST_F(EcatutilsQormIni, SettingKeysOnAnEmptyHandlerBuildsSectionsInOrderOfFirstUse) {
    EXPECT_EQ(u32QORM_IniFileHandler_SetValueUint32(h, "Root", "CycleTimeUs", 1000), QORM_RESULT_OK);
    EXPECT_EQ(u32QORM_IniFileHandler_SetValueUint32(h, "Root.Timeouts", "A", 1), QORM_RESULT_OK);
    // Root already exists, so B joins it above [Root.Timeouts] and not at the end. The dot has no
    // special meaning: "Root.Timeouts" is simply another section name.
    EXPECT_EQ(u32QORM_IniFileHandler_SetValueUint32(h, "Root", "B", 2), QORM_RESULT_OK);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"[Root]", "CycleTimeUs = 1000", "B = 2", "[Root.Timeouts]", "A = 1"}));
    EXPECT_EQ(writeBack(), "[Root]\nCycleTimeUs = 1000\nB = 2\n[Root.Timeouts]\nA = 1");
}

TEST_F(EcatutilsQormIni, NewKeysGoBehindTheSectionsLastNonCommentLine) {
    ASSERT_EQ(parse("[S]\na = 1\n\n[T]"), QORM_RESULT_OK);
    u32QORM_IniFileHandler_SetValueString(h, "S", "b", "2");
    // A blank line counts as a non-comment line, so the new key lands behind it, directly above
    // [T].
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "a = 1", "", "b = 2", "[T]"}));

    ASSERT_EQ(parse("[S]\na = 1\n; end"), QORM_RESULT_OK);
    u32QORM_IniFileHandler_SetValueString(h, "S", "b", "2");
    // A comment at the end of the section stays at the end, with the new key in front of it.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "a = 1", "b = 2", "; end"}));

    ASSERT_EQ(parse("[S]\n; only a comment"), QORM_RESULT_OK);
    u32QORM_IniFileHandler_SetValueString(h, "S", "b", "2");
    // With nothing but comments below the header there is no line to insert behind, so a second
    // [S] is added at the end. Reading still works, as repeated sections count as one.
    EXPECT_EQ(lines(), (std::vector<std::string>{"[S]", "; only a comment", "[S]", "b = 2"}));
}

TEST_F(EcatutilsQormIni, NumberGettersConvertOrFallBackToTheDefault) {
    ASSERT_EQ(parse("[N]\nhex = 0x1F\noct = 017\nbad = 1F\nneg = -1\nbig = 70000\nwrap = 4294967297\n"
                    "n16 = -40000\nempty =\n"),
              QORM_RESULT_OK);
    struct U32Case {
        const char* key;
        uint32_t expected;
    };
    // The unsigned 32-bit getter takes C prefixes: 0x1F is 31 and 017 is 1 * 8 + 7 = 15. "1F" has
    // text left behind the number and gives the default. Values outside the range wrap instead of
    // falling back: -1 becomes 4294967295, and 4294967297 is 2^32 + 1, which leaves 1.
    for (const auto& c : {U32Case{"hex", 31}, U32Case{"oct", 15}, U32Case{"bad", 7}, U32Case{"neg", 4294967295u},
                          U32Case{"big", 70000}, U32Case{"wrap", 1}, U32Case{"empty", 7}, U32Case{"none", 7}}) {
        uint32_t v = 0;
        EXPECT_EQ(u32QORM_IniFileHandler_GetValueUint32(h, "N", c.key, &v, 7), QORM_RESULT_OK);
        EXPECT_EQ(v, c.expected) << c.key;
    }
    uint16_t u16 = 0;
    // The 16-bit getter does check the range: 70000 is above 65535, so the default comes back,
    // still with an OK result.
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueUint16(h, "N", "big", &u16, 9), QORM_RESULT_OK);
    EXPECT_EQ(u16, 9);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueUint16(h, "N", "hex", &u16, 9), QORM_RESULT_OK);
    EXPECT_EQ(u16, 31);
    int32_t i32 = 0;
    // The signed getter reads decimal only: 017 is 17 here and not 15, and 0x1F below stops at the
    // x and gives the default.
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt32(h, "N", "oct", &i32, 9), QORM_RESULT_OK);
    EXPECT_EQ(i32, 17);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt32(h, "N", "hex", &i32, 9), QORM_RESULT_OK);
    EXPECT_EQ(i32, 9);
    int16_t i16 = 0;
    // -40000 lies below the smallest 16-bit value, -32768.
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt16(h, "N", "n16", &i16, 5), QORM_RESULT_OK);
    EXPECT_EQ(i16, 5);
    int64_t i64 = 0;
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt64(h, "N", "neg", &i64, 5), QORM_RESULT_OK);
    EXPECT_EQ(i64, -1);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueUint32(h, nullptr, "hex", nullptr, 0), QORM_RESULT_INVALID_ARG);
    // An empty key finds the section's blank last line, whose value is empty:
    // every number getter gives its default; the truth value passes on the
    // text read's refusal of the empty key.
    uint32_t u32 = 0;
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueUint32(h, "N", "", &u32, 7), QORM_RESULT_OK);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueUint16(h, "N", "", &u16, 8), QORM_RESULT_OK);
    EXPECT_EQ(u16, 8);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt32(h, "N", "", &i32, -3), QORM_RESULT_OK);
    EXPECT_EQ(i32, -3);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt16(h, "N", "", &i16, -4), QORM_RESULT_OK);
    EXPECT_EQ(i16, -4);
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueInt64(h, "N", "", &i64, -5), QORM_RESULT_OK);
    EXPECT_EQ(i64, -5);
    int32_t bo = 2;
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueBool32(h, "N", "", &bo, 2), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(bo, 2);
}

TEST_F(EcatutilsQormIni, TruthValuesAndTypedSetters) {
    ASSERT_EQ(parse("[B]\na = on\nb = Yes\nc = 1\nd = off\ne = enabled\n"), QORM_RESULT_OK);
    struct Case {
        const char* key;
        int32_t expected;
    };
    // The default 42 is neither 0 nor 1, so it shows where the getter fell back: for the unknown
    // word "enabled" and for the missing key x. It is passed on as it is, not turned into 1.
    for (const auto& c : {Case{"a", 1}, Case{"b", 1}, Case{"c", 1}, Case{"d", 0}, Case{"e", 42}, Case{"x", 42}}) {
        int32_t v = 0;
        EXPECT_EQ(u32QORM_IniFileHandler_GetValueBool32(h, "B", c.key, &v, 42), QORM_RESULT_OK);
        EXPECT_EQ(v, c.expected) << c.key;
    }
    // A truth value is stored as a word, so the 5 itself is lost and reads back as "TRUE".
    u32QORM_IniFileHandler_SetValueBool32(h, "B", "a", 5);
    u32QORM_IniFileHandler_SetValueBool32(h, "B", "d", 0);
    u32QORM_IniFileHandler_SetValueInt16(h, "B", "i", -5);
    // The smallest 64-bit value has no positive counterpart, so a conversion that negates first
    // would overflow.
    u32QORM_IniFileHandler_SetValueInt64(h, "B", "j", INT64_MIN);
    u32QORM_IniFileHandler_SetValueUint16(h, "B", "k", 65535);
    EXPECT_EQ(getString("B", "a"), "TRUE");
    EXPECT_EQ(getString("B", "d"), "FALSE");
    EXPECT_EQ(getString("B", "i"), "-5");
    EXPECT_EQ(getString("B", "j"), "-9223372036854775808");
    EXPECT_EQ(getString("B", "k"), "65535");
}

TEST_F(EcatutilsQormIni, StringReadKeepsWithinTheBufferAndChecksArguments) {
    ASSERT_EQ(parse("[S]\nk = abcdef\n"), QORM_RESULT_OK);
    char buf[8] = "zzzzzzz";
    // Size 4 leaves room for three characters and the terminator at index 3. The cut is not
    // reported as an error, and index 4 must keep its 'z'.
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueString(h, "S", "k", buf, 4, "d"), QORM_RESULT_OK);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'z');
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueString(h, "S", "", buf, sizeof(buf), "dflt"), QORM_RESULT_INVALID_ARG);
    // Even when the empty key is refused, the buffer receives the default, so it holds a valid
    // text.
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(u32QORM_IniFileHandler_GetValueString(h, "S", "k", nullptr, 4, "d"), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(u32QORM_IniFileHandler_SetValueString(h, "S", "k", nullptr), QORM_RESULT_INVALID_ARG);
}

TEST_F(EcatutilsQormIni, MissingOrEmptyFilesFailAndLeaveTheHandlerEmpty) {
    ASSERT_EQ(parse("[S]\nk = 1"), QORM_RESULT_OK);
    // A failed load does not bring back the earlier content: the lines held before are gone
    // afterwards.
    EXPECT_EQ(u32QORM_IniFileHandler_ParseFile(h, tmp.path("missing.ini").c_str()), QORM_RESULT_FAILED);
    EXPECT_TRUE(lines().empty());
    ASSERT_EQ(parse("[S]\nk = 1"), QORM_RESULT_OK);
    EXPECT_EQ(parse(""), QORM_RESULT_FAILED);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(u32QORM_IniFileHandler_ParseFile(h, nullptr), QORM_RESULT_INVALID_ARG);
    // The steps below the file functions take no null stream or line either.
    xQORM_IniFileHandler* po = nullptr;
    // The pointer refers to the object behind h, which the fixture deletes through the handle; it
    // must not be deleted here.
    ASSERT_EQ(xQORM_IniFileHandler::u32ConvertHandleToObjectPtr(h, &po), QORM_RESULT_OK);
    EXPECT_EQ(po->u32Load(nullptr), QORM_RESULT_INVALID_ARG);
    EXPECT_EQ(po->u32HandleBOM(nullptr), 0xFFFFFFFFu);
    EXPECT_TRUE(lines().empty());
    // A folder cannot be read as a file.
    EXPECT_EQ(u32QORM_IniFileHandler_ParseFile(h, tmp.dir().c_str()), QORM_RESULT_FAILED);
}

TEST_F(EcatutilsQormIni, WriteWithoutOverwriteKeepsAnExistingFileAndLeavesNoTemporaries) {
    const std::string existing = tmp.write("existing.ini", "old content");
    // The key is set directly, without parse or lines, because their files would land in the same
    // folder and upset the count below.
    u32QORM_IniFileHandler_SetValueString(h, "S", "k", "new");
    EXPECT_EQ(u32QORM_IniFileHandler_GenerateFile(h, existing.c_str(), 0), QORM_RESULT_FAILED);
    EXPECT_EQ(TestTempDir::read(existing), "old content");
    EXPECT_EQ(u32QORM_IniFileHandler_GenerateFile(h, existing.c_str(), 1), QORM_RESULT_OK);
    EXPECT_EQ(TestTempDir::read(existing), "[S]\nk = new");
    const std::string fresh = tmp.path("fresh.ini");
    EXPECT_EQ(u32QORM_IniFileHandler_GenerateFile(h, fresh.c_str(), 0), QORM_RESULT_OK);
    EXPECT_EQ(TestTempDir::read(fresh), "[S]\nk = new");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(tmp.dir())) {
        ++entries;
    }
    // Just existing.ini and fresh.ini may be there; a temporary file left behind by a write would
    // be a third entry.
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(u32QORM_IniFileHandler_GenerateFile(h, tmp.path("no/such/dir.ini").c_str(), 1), QORM_RESULT_FAILED);
}

TEST_F(EcatutilsQormIni, WrittenFilesTakeTheirModeFromTheUmask) {
    ASSERT_EQ(u32QORM_IniFileHandler_SetValueString(h, "S", "k", "v"), QORM_RESULT_OK);
    // Expected modes are 0666 without the mask bits: 022 gives 0644, 077 gives 0600, 002 gives
    // 0664 and 027 gives 0640.
    const mode_t masks[] = {022, 077, 002, 027};
    for (const mode_t mask : masks) {
        ScopedUmask umaskGuard(mask);
        // The mask is turned into decimal text, so 022 gives "m18". That is enough to keep the
        // file names of the passes apart.
        const std::string name = "m" + std::to_string(mask);
        const std::string fresh = tmp.path(name + "-new.ini");
        ASSERT_EQ(u32QORM_IniFileHandler_GenerateFile(h, fresh.c_str(), 0), QORM_RESULT_OK);
        EXPECT_EQ(modeOf(fresh), 0666 & ~mask) << std::oct << mask;
        // An overwritten file is created anew, as after removing the old one.
        const std::string old = tmp.write(name + "-old.ini", "old");
        ::chmod(old.c_str(), 0600);
        ASSERT_EQ(u32QORM_IniFileHandler_GenerateFile(h, old.c_str(), 1), QORM_RESULT_OK);
        // The old file was set to 0600, so with mask 022 a result of 0644 shows that its mode was
        // not carried over.
        EXPECT_EQ(modeOf(old), 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(EcatutilsQormIni, ResetEmptiesAndAnEmptyHandlerWritesAnEmptyFile) {
    ASSERT_EQ(parse("[S]\nk = 1"), QORM_RESULT_OK);
    EXPECT_EQ(u32QORM_IniFileHandler_Reset(h), QORM_RESULT_OK);
    EXPECT_TRUE(lines().empty());
    // Writing with no lines held is not an error and produces a file of length 0. The handle stays
    // valid after the reset.
    EXPECT_EQ(writeBack(), "");
    EXPECT_EQ(getString("S", "k"), "dflt");
}
