/*
 * Upper-cases UTF-8 text by mapping each character through a fixed table compiled in from an
 * include.
 */
#include "ui/upper_case.hpp"

#include "core/text_case.hpp"

namespace slx::ui {
namespace {

constexpr text_case::CaseMapping upper_case_table[] = {
#include "ui/upper_case_table.inc"
};

}  // namespace

std::string upper_case(std::string_view text) { return text_case::map(text, upper_case_table); }

}  // namespace slx::ui
