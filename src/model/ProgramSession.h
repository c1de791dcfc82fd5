#pragma once

// The program's own session (the one current unless a SessionScope made another current): what a
// window context shows when its maker names none.

struct Session;

Session& ProgramSession();
