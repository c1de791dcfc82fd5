#pragma once

// What the session channel's decoders share in reading values.

#include <cstdint>

#include "feeds/ZidMessage.h"
#include "platform/DateTime.h"

class TJson;

// A stamp (ms since 1970 UTC) as the session's local date-time (LiveSessionInfo.UtcOffset hours
// added). Raises EConvertError for a stamp far outside any session's years.
TDateTime ZidLocalStamp(int64_t msecs);

// Integers read from the raw text: a JSON string (quotes kept) never converts. Raise EConvertError.
int64_t ZidRawInt64(const TJson& value);
int32_t ZidRawInt32(const TJson& value);

// The raw text is the literal true.
bool ZidRawTrue(const TJson& value);
