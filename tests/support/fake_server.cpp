// A stand-in for the server binary, for the harness's own tests: it logs in
// the server's format, listens on a port the system picks and answers each
// line with an echo and a prompt.
//
// Lines: "bye" closes the connection in the orderly way, "reset" closes it
// with a reset, "exit" ends the process with status 0; any other line comes
// back as "echo: LINE" followed by the prompt.
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/log.h"
#include "platform/net.h"
#include "platform/thread.h"
#include "tests/support/wire.h"

namespace {

namespace net = platform::net;

namespace wire = support::wire;

void serve(const std::shared_ptr<net::TCPConn>& conn) {
  conn->Write(std::string("\x1b[37mhello") + std::string(wire::kPrompt),
              net::kNoDeadline);
  std::string pending;
  char buffer[256];
  for (;;) {
    auto [n, err] = conn->Read(buffer, sizeof buffer);
    if (err) {
      LOGF("read error: %s", err);
      conn->Close();
      return;
    }
    pending.append(buffer, n);
    size_t lf;
    while ((lf = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "bye") {
        conn->Write("Bye\r\n", net::kNoDeadline);
        conn->Close();
        return;
      }
      if (line == "reset") {
        conn->SetLinger(0);
        conn->Close();
        return;
      }
      if (line == "exit") {
        LOGF("fake server ending");
        std::_Exit(0);
      }
      conn->Write("echo: " + line + std::string(wire::kPrompt),
                  net::kNoDeadline);
    }
  }
}

}  // namespace

int main() {
  LOGF("Starting fake server...");
  std::ifstream config("config.trj");
  std::string first_line = "none";
  if (config) std::getline(config, first_line);
  LOGF("config: %s", first_line);
  if (const char* note = std::getenv("TAVROSK_FAKE_NOTE")) {
    LOGF("note: %s", note);
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  LOGF("nofile limits: %d %d", static_cast<uint64_t>(limit.rlim_cur),
       static_cast<uint64_t>(limit.rlim_max));

  auto [listener, err] = net::Listener::Listen({"127.0.0.1", 0});
  if (err) {
    LOGF("Error setting up listener, %s. World is ending.", err);
    return 0;
  }
  LOGF("Accepting connections on: %s", listener->Addr());
  for (;;) {
    auto [conn, accept_err] = listener->Accept();
    if (accept_err) {
      LOGF("Error accepting connection: %s. World is ending.", accept_err);
      return 0;
    }
    LOGF("Connection from %s.", conn->RemoteAddr());
    std::shared_ptr<net::TCPConn> shared = std::move(conn);
    platform::thread::StartDetached([shared] { serve(shared); });
  }
}
