#pragma once

// A test's hold on the fake libva: its control record, reset at the start,
// and the render-node stand-ins the display opens through VaPaths.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "testing/fake_va/fake_va_control.hpp"
#include "testing/temp_folder.hpp"
#include "vaapi/va_paths.hpp"

namespace slx::test {

class FakeVaSession {
public:
    FakeVaSession() {
        // The same file the display loads: dlopen hands back the one copy.
        void* library = ::dlopen(SLX_FAKEVA_PATH, RTLD_NOW);
        if (!library) ADD_FAILURE() << ::dlerror();
        auto* get = library ? reinterpret_cast<FakeVaControl* (*)()>(::dlsym(library, "slx_fakeva_control")) : nullptr;
        if (!get) throw std::runtime_error("the fake libva has no control");
        control_ = get();
        control_->reset();
    }

    // Whatever the test did, everything it made was destroyed again, and
    // no surface was used once it was gone.
    ~FakeVaSession() {
        const FakeVaLive& live = control_->live;
        EXPECT_EQ(live.total(), 0) << "configs " << live.configs << ", contexts " << live.contexts << ", surfaces "
                                   << live.surfaces << ", buffers " << live.buffers << ", images " << live.images
                                   << ", mappings " << live.mappings;
        EXPECT_EQ(control_->dead_surface_uses, 0);
    }
    FakeVaSession(const FakeVaSession&) = delete;
    FakeVaSession& operator=(const FakeVaSession&) = delete;

    FakeVaControl& control() { return *control_; }

    // Paths that find only the fake, by its second (plain) name, and the
    // nodes made with add_node.
    vaapi::VaPaths paths(const char* libva = SLX_FAKEVA_PATH) const {
        vaapi::VaPaths p;
        p.libva = {missing("libva.so.2"), libva};
        p.libva_drm = {missing("libva-drm.so.2"), SLX_FAKEVA_PATH};
        p.render_node_prefix = folder_.path() + "/renderD";
        return p;
    }

    // A plain file in place of render node n.
    void add_node(uint32_t n) const {
        const int fd = ::open(node(n).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    std::string node(uint32_t n) const { return folder_.path() + "/renderD" + std::to_string(n); }
    std::string missing(const char* name) const { return folder_.path() + "/missing/" + name; }

    // Whether this process still has the node open.
    bool node_open(uint32_t n) const {
        std::error_code ignored;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ignored))
            if (std::filesystem::read_symlink(fd.path(), ignored) == node(n)) return true;
        return false;
    }

private:
    TempFolder folder_;
    FakeVaControl* control_ = nullptr;
};

}  // namespace slx::test
