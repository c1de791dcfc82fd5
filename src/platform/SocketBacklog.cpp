/*
 * Asks the Linux kernel for a socket's unsent byte count; a failed call or another platform gives
 * 0.
 */
#include "platform/SocketBacklog.h"

#if defined(__linux__)
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

int64_t SystemUnsentBytes(intptr_t descriptor) {
#if defined(__linux__)
  int bytes = 0;
  if (descriptor >= 0 && ioctl(static_cast<int>(descriptor), SIOCOUTQ, &bytes) == 0 && bytes > 0) return bytes;
#else
  (void)descriptor;
#endif
  return 0;
}
