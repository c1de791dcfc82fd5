#pragma once

#include <cstdint>

// Bytes of a connected TCP socket that the system still holds: handed to it by the program and not
// yet taken by the peer. 0 where the system does not tell, or for a descriptor that is no socket.
int64_t SystemUnsentBytes(intptr_t descriptor);
