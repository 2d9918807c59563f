// libtavrosk_nodelay.so: an experiment, not part of the server. Preloaded
// into the server (tavrosk_load --server-nodelay does that), it turns every
// TCP_NODELAY request into "on", so that the cost of the server's
// small-write joining (no-delay off) can be measured on an unchanged binary.
// Every other socket option passes through untouched.
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

extern "C" int setsockopt(int fd, int level, int name, const void* value,
                          socklen_t size) {
  using Setsockopt = int (*)(int, int, int, const void*, socklen_t);
  static const auto real =
      reinterpret_cast<Setsockopt>(dlsym(RTLD_NEXT, "setsockopt"));
  if (level == IPPROTO_TCP && name == TCP_NODELAY) {
    static const int on = 1;
    return real(fd, level, name, &on, sizeof on);
  }
  return real(fd, level, name, value, size);
}
