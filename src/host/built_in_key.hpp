#pragma once

// What the program's build puts in: the release key that update signatures
// must verify against. Only the programs link it, each with its own key:
// solvane with the project's release key, solvane-testkey with the tests'.

#include <string>
#include <string_view>

namespace slx::update::built_in {

// An ASCII-armored OpenPGP public key block.
std::string_view release_key();

// Certificates trusted beside the system's: none in solvane; in
// solvane-testkey the file named by SLX_TEST_CA_FILE.
std::string extra_ca_file();

}  // namespace slx::update::built_in
