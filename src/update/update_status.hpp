#pragma once

// What the updater is doing, as the user interface reads it.

#include <cstdint>
#include <string>
#include <variant>

#include "update/check.hpp"
#include "update/version.hpp"

namespace slx {

struct UpdateStatus {
    struct Idle {};
    struct Checking {};
    struct UpToDate {
        Version version;
    };
    struct Available {
        UpdateOffer offer;
    };
    struct Downloading {
        uint64_t done = 0;
        uint64_t total = 0;
    };
    struct Installing {};
    struct Installed {
        Version version;
        std::string released;
    };
    struct Failed {
        std::string message;
    };
    // Callers rely on this order.
    std::variant<Idle, Checking, UpToDate, Available, Downloading, Installing, Installed, Failed> state;
};

}  // namespace slx
