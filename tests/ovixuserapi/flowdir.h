// A fresh directory per test to serve as a flow path, with helpers to read
// and write whole files in it; removed with the object. Unique by test name
// and process id, so parallel runs of several builds never share one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/osprocess.h"

class CFlowDirectory {
public:
    CFlowDirectory() {
        const testing::TestInfo *pInfo = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(pInfo->test_suite_name()) + "." + pInfo->name() + "." +
                           std::to_string(OsProcessId());
        for (char &c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        m_dir = std::filesystem::path(testing::TempDir()) / name;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = m_dir.string() + "/";
    }
    ~CFlowDirectory() {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    CFlowDirectory(const CFlowDirectory &) = delete;
    CFlowDirectory &operator=(const CFlowDirectory &) = delete;

    // The flow path: the directory and a trailing separator.
    const char *Path() const { return m_path.c_str(); }
    std::string File(const std::string &name) const { return m_path + name; }
    bool Exists(const std::string &name) const { return std::filesystem::exists(File(name)); }
    std::string Read(const std::string &name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const std::string &name, const std::string &content) const {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out << content;
    }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};
