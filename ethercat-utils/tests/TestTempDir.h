// A private temporary folder per test, removed with its content afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TestTempDir {
public:
    TestTempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ecatutils-XXXXXX").string();
        char* p = mkdtemp(tmpl.data());
        m_path = p != nullptr ? p : "";
    }
    ~TestTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    std::string path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& dir() const { return m_path; }

    std::string write(const std::string& name, const std::string& content) const {
        const std::string p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
