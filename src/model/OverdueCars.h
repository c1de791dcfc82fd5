#pragma once

#include "model/Session.h"

// With HideInactive set: marks "Active" cars that have not been seen for too long, judged by their
// own last and fastest lap times or, while in or just out of the pits or without a lap time, by the
// leader's last lap, as "(Active)" and closes their running stint at their last lap's end.
void CheckOverdueCars(Session& session);
