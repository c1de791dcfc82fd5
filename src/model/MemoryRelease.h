#pragma once

#include <cstddef>

// Gives the system back what the program holds ready but does not use: the record pool's memory
// made ready ahead of the records (made ready again once records are taken) and the general heap's
// free pages. For a program that stops taking records for a while (a replay ended).
void ReleaseUnusedMemory();

// Bytes of the record pool asked ready ahead of the records handed out.
size_t RecordPoolReadyAhead();
