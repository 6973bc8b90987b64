#pragma once

// Waiting for a dialog thread and collecting what it sent.

#include <chrono>
#include <thread>
#include <vector>

#include "host/dialog.hpp"

namespace slx::test {

// Waits until the open dialog has finished (10 s at most), then takes every result.
inline std::vector<DialogResult> finish_dialog(DialogRecord& record) {
    for (int i = 0; i < 1000 && record.open->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<DialogResult> results;
    while (auto result = record.take_result()) results.push_back(std::move(*result));
    return results;
}

// One result, as finish_dialog answers it.
inline std::vector<DialogResult> just(DialogResult result) { return {std::move(result)}; }

}  // namespace slx::test
