// Fuzz target of the ini-file handler: any file content must load; loaded and
// written back unchanged it must come out byte for byte (less a leading
// byte-order mark), and a key that is set must read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "qorm_utils/xQORM_IniFileHandler.h"

namespace {

void vCheck(bool ok) {
    if (!ok) {
        abort();
    }
}

struct TempFiles {
    std::string dir;
    std::string in;
    std::string out;
    TempFiles() {
        char tmpl[] = "/tmp/fuzz-ini-XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir = d != nullptr ? d : "/tmp";
        in = dir + "/in.ini";
        out = dir + "/out.ini";
    }
    // One folder per run, gone when the run ends.
    ~TempFiles() {
        unlink(in.c_str());
        unlink(out.c_str());
        if (dir != "/tmp") {
            rmdir(dir.c_str());
        }
    }
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;
};

TempFiles& roFiles() {
    static TempFiles files;
    return files;
}

std::string sRead(const std::string& path) {
    std::string s;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return s;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        s.append(buf, n);
    }
    fclose(f);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) {
        return 0;
    }
    const auto& files = roFiles();
    FILE* f = fopen(files.in.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);

    xQORM_IniFileHandler h;
    const uint32_t result = h.u32ParseFile(files.in.c_str());
    if (size == 0) {
        vCheck(result == QORM_RESULT_FAILED);
        return 0;
    }
    vCheck(result == QORM_RESULT_OK);
    const std::string input(reinterpret_cast<const char*>(data), size);
    vCheck(h.u32GenerateFile(files.out.c_str(), 1) == QORM_RESULT_OK);
    // Lines are C texts: a zero byte ends what is kept of its line.
    if (input.find('\0') == std::string::npos) {
        std::string expected = input;
        if (expected.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            expected.erase(0, 3);
        }
        vCheck(sRead(files.out) == expected);
    }

    // Reads of keys taken from the input never fail and stay in their buffer.
    char buf[16];
    uint64_t len = 0;
    int32_t exists = 0;
    // The lines as held: the written file split at its line feeds.
    const std::string written = sRead(files.out);
    size_t start = 0;
    for (int i = 0; i < 8 && start <= written.size(); ++i) {
        const size_t lf = written.find('\n', start);
        const std::string held = written.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        start = lf == std::string::npos ? written.size() + 1 : lf + 1;
        const char* line = held.c_str();
        char key[64] = {};
        h.vGetKeyFromKeyValuePair(line, key, sizeof(key));
        if (key[0] == '\0') {
            continue;
        }
        vCheck(h.u32GetValueString("", key, buf, sizeof(buf), "d") == QORM_RESULT_OK);
        vCheck(strlen(buf) < sizeof(buf));
        h.u32GetValueLength("", key, &len);
        h.u32KeyExists("", key, &exists);
        uint32_t u32 = 0;
        int16_t i16 = 0;
        int32_t b = 0;
        h.u32GetValueUint32("", key, &u32, 0);
        h.u32GetValueInt16("", key, &i16, 0);
        h.u32GetValueBool32("", key, &b, 0);
    }

    vCheck(h.u32SetValueString("Fz", "FuzzKey", "v1") == QORM_RESULT_OK);
    char value[8] = {};
    vCheck(h.u32GetValueString("Fz", "fuzzkey", value, sizeof(value), "none") == QORM_RESULT_OK);
    vCheck(strcmp(value, "v1") == 0);
    vCheck(h.u32SetValueInt32("Fz", "Num", -42) == QORM_RESULT_OK);
    int32_t n = 0;
    vCheck(h.u32GetValueInt32("Fz", "num", &n, 0) == QORM_RESULT_OK);
    vCheck(n == -42);
    return 0;
}
