#pragma once

// A local HTTPS server for fetch tests: a Python script started on
// 127.0.0.1 with a throwaway certificate that only the test trusts. The
// script prints its port on its first line; the server ends with the object.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_folder.hpp"

namespace slx::test {

class HttpsServer {
public:
    // Runs `script` (a path) with the certificate and key files, then `args`.
    explicit HttpsServer(const std::string& script, const std::vector<std::string>& args = {});
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // False when openssl or python3 could not serve.
    bool running() const { return !base_.empty(); }
    std::string url(std::string_view path) const { return base_ + std::string(path); }
    // The certificate to trust (an agent's extra_ca_file).
    const std::string& ca_file() const { return ca_file_; }

private:
    TempFolder folder_;
    pid_t pid_ = -1;
    std::string base_;
    std::string ca_file_;
};

// The server of testdata/update/https_server.py serving the files of `folder`.
class FolderServer : public HttpsServer {
public:
    explicit FolderServer(const std::string& folder);
};

}  // namespace slx::test
