#pragma once

struct Session;

// Lets the session databases' page caches go (the writer's connection on its own thread, after what
// it holds is committed): for a program that stops writing for a while (a replay ended). A cache
// fills again as pages are read.
void ReleaseSessionDatabaseMemory(Session& session);
