#pragma once

// Gives the system back what the program holds but does not use: the record pool's pages past the
// records handed out (a large page's rest) and the general heap's free pages. For a program that
// stops taking records for a while (a replay ended).
void ReleaseUnusedMemory();
