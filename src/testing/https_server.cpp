#include "testing/https_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace slx::test {
namespace {

// Starts `args` (a program found on PATH and its arguments) and answers its pid.
pid_t start(const std::vector<std::string>& args, int output) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // An output of -1 leaves the child's stdout shared with the parent, while stderr goes to
    // /dev/null whenever that opens.
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) posix_spawn_file_actions_adddup2(&actions, quiet, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], and any failure is reported as pid -1.
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (quiet >= 0) ::close(quiet);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    // Only EINTR retries the wait; any other error leaves status at 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal answers -1, so callers treat it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

HttpsServer::HttpsServer(const std::string& script, const std::vector<std::string>& args) {
    const std::string cert = folder_.path() + "/cert.pem";
    const std::string key = folder_.path() + "/key.pem";
    const pid_t maker = start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                               "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                              -1);
    if (maker < 0 || wait_for(maker) != 0) return;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    std::vector<std::string> command{"python3", script, cert, key};
    command.insert(command.end(), args.begin(), args.end());
    pid_ = start(command, pipe[1]);
    ::close(pipe[1]);
    // The port is every byte before the first newline. Because the parent's write end is closed, a
    // script that exits early ends the read with EOF.
    std::string port;
    char c = 0;
    while (pid_ > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') port += c;
    ::close(pipe[0]);
    // pid_ stays set here even without a port, so the destructor still stops the child.
    if (pid_ <= 0 || port.empty()) return;
    base_ = "https://127.0.0.1:" + port;
    ca_file_ = cert;
}

HttpsServer::~HttpsServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    wait_for(pid_);
}

FolderServer::FolderServer(const std::string& folder)
    : HttpsServer(std::string(SLX_TESTDATA_DIR) + "/update/https_server.py", {folder}) {}

}  // namespace slx::test
