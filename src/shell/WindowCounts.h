#pragma once

#include <cstdint>

// The most windows of one kind (scoreboards, clocks) a settings file opens: more than a desk of
// screens shows. Each costs megabytes and a share of every display pass; a count past it is no
// layout anyone saved.
inline constexpr int32_t kMaxSettingsWindowCount = 32;
