#pragma once

// Points fontconfig at the test fonts only (testdata/fonts and any extra
// folders given), with its cache in a temporary folder, for the life of the
// object; the machine's own fonts are never seen.

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/core_support.hpp"
#include "testing/temp_folder.hpp"

namespace slx::test {

class ScopedFontConfig {
public:
    explicit ScopedFontConfig(const std::vector<std::string>& extra_dirs = {}) {
        const std::string file = folder_.path() + "/fonts.conf";
        std::ofstream conf(file);
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             << "<dir>" << testdata("fonts") << "</dir>\n";
        for (const std::string& dir : extra_dirs) conf << "<dir>" << dir << "</dir>\n";
        conf << "<cachedir>" << folder_.path() << "/cache</cachedir>\n</fontconfig>\n";
        conf.close();
        ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    }
    ~ScopedFontConfig() { ::unsetenv("FONTCONFIG_FILE"); }
    ScopedFontConfig(const ScopedFontConfig&) = delete;
    ScopedFontConfig& operator=(const ScopedFontConfig&) = delete;

private:
    TempFolder folder_;
};

}  // namespace slx::test
