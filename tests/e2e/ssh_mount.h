// A folder served over SFTP by an sshd of the test's own on 127.0.0.1 and mounted with sshfs:
// a FUSE file system that makes up its inode numbers and has no rename that refuses to replace,
// so that a rename there is a link and an unlink and the file gets a new number.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "run_utility.h"
#include "scratch_folder.h"

namespace quorvane::testing {

class SshfsMount {
 public:
  // Serves `served` and mounts it on `mount_point`, logged in as root with a key of its own.
  // Where that cannot be done here, Mounted() is false and WhyNotMounted() says why.
  SshfsMount(const std::string& served, const std::string& mount_point)
      : mount_point_(mount_point) {
    why_not_mounted_ = Mount(served);
  }
  ~SshfsMount() {
    if (mounted_) RunCommand({"fusermount", "-u", "-z", mount_point_});
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  SshfsMount(const SshfsMount&) = delete;
  SshfsMount& operator=(const SshfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& WhyNotMounted() const { return why_not_mounted_; }

 private:
  static constexpr char kServer[] = "/usr/sbin/sshd";

  std::string Mount(const std::string& served) {
    if (::geteuid() != 0) return "needs root, to mount through FUSE and to run sshd";
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) return "FUSE is missing here: /dev/fuse cannot be opened";
    ::close(fuse);
    for (const char* program : {"sshfs", "ssh-keygen", "fusermount"}) {
      if (!HaveProgram(program)) return std::string(program) + " is not installed";
    }
    if (::access(kServer, X_OK) != 0) return "sshd is not installed (openssh-server)";
    const std::string state = state_.Path();
    for (const char* key : {"host_key", "client_key"}) {
      if (RunCommand({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", state + "/" + key})
              .exit_status != 0) {
        return std::string("ssh-keygen could not make the ") + key;
      }
    }
    std::ifstream public_key(state + "/client_key.pub");
    std::ofstream(state + "/authorized_keys") << public_key.rdbuf();
    const int port = FreePort();
    if (port <= 0) return "no free port on 127.0.0.1";
    std::ofstream(state + "/sshd_config")
        << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << state
        << "/host_key\nPidFile none\nAuthorizedKeysFile " << state
        << "/authorized_keys\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
        << "Subsystem sftp internal-sftp\n";
    // Where sshd keeps apart what it does before a login.
    ::mkdir("/run/sshd", 0755);
    server_ = StartServer(state);
    if (server_ <= 0) return "sshd could not be started";
    if (!AwaitPort(port)) return "sshd did not start listening: " + ReadLog(state);
    const RunResult mounted =
        RunCommand({"sshfs", "-o",
                    "IdentityFile=" + state + "/client_key,StrictHostKeyChecking=no," +
                        "UserKnownHostsFile=/dev/null,BatchMode=yes,port=" + std::to_string(port),
                    "root@127.0.0.1:" + served, mount_point_});
    if (mounted.exit_status != 0) return "sshfs could not mount: " + ReadLog(state);
    mounted_ = true;
    return "";
  }

  static int FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
  }

  static pid_t StartServer(const std::string& state) {
    const std::string log = state + "/sshd.log";
    const std::string config = state + "/sshd_config";
    const pid_t child = ::fork();
    if (child == 0) {
      const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
      ::execl(kServer, kServer, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return child;
  }

  static bool AwaitPort(int port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool connected =
          ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(client);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  static std::string ReadLog(const std::string& state) {
    std::ifstream log(state + "/sshd.log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
  }

  ScratchFolder state_;  // keys, configuration and log of this mount's server
  std::string mount_point_;
  pid_t server_ = -1;
  bool mounted_ = false;
  std::string why_not_mounted_;
};

}  // namespace quorvane::testing
