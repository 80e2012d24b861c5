// A directory of the fuzz target's process for the files a target works on
// (count files, resume files), made at first use and removed at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class CFuzzDirectory {
public:
    explicit CFuzzDirectory(const char *pszTarget)
        : m_dir(std::filesystem::temp_directory_path() /
                (std::string("ovix_") + pszTarget + "." + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_dir);
        m_path = m_dir.string() + "/";
    }
    ~CFuzzDirectory() {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    CFuzzDirectory(const CFuzzDirectory &) = delete;
    CFuzzDirectory &operator=(const CFuzzDirectory &) = delete;

    // The directory as a flow path: it ends with its separator.
    const char *Path() const { return m_path.c_str(); }
    std::string File(const std::string &name) const { return m_path + name; }
    void Write(const std::string &name, const std::string &content) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << content;
    }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};
