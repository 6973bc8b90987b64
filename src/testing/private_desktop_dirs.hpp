#pragma once

// The four XDG folder variables pointed at empty temporary folders for the
// life of the object, so desktop tools (xdg-mime, gio, desktop-file-validate)
// see only what a test writes and never the machine's own applications.

#include <filesystem>
#include <string>

#include "testing/scoped_env.hpp"
#include "testing/temp_folder.hpp"

namespace slx::test {

class PrivateDesktopDirs {
public:
    PrivateDesktopDirs() {
        for (const std::string* dir : {&data_home_, &config_home_, &data_dirs_, &config_dirs_})
            std::filesystem::create_directories(*dir);
    }
    PrivateDesktopDirs(const PrivateDesktopDirs&) = delete;
    PrivateDesktopDirs& operator=(const PrivateDesktopDirs&) = delete;

    const std::string& data_home() const { return data_home_; }
    const std::string& config_home() const { return config_home_; }

private:
    TempFolder folder_;
    const std::string data_home_ = folder_.path() + "/data";
    const std::string config_home_ = folder_.path() + "/config";
    const std::string data_dirs_ = folder_.path() + "/system-data";
    const std::string config_dirs_ = folder_.path() + "/system-config";
    const ScopedEnv data_home_env_{"XDG_DATA_HOME", data_home_.c_str()};
    const ScopedEnv config_home_env_{"XDG_CONFIG_HOME", config_home_.c_str()};
    const ScopedEnv data_dirs_env_{"XDG_DATA_DIRS", data_dirs_.c_str()};
    const ScopedEnv config_dirs_env_{"XDG_CONFIG_DIRS", config_dirs_.c_str()};
};

}  // namespace slx::test
