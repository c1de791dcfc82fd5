// The race, practice, passing and line-crossing records are decoded by handlers that this build does
// not have yet: each is counted (TRMON::UnbuiltRecords) and changes nothing.

#include "feeds/RmonDecoder.h"

int32_t TRMON::ProcessRecordG(const QString&) { return kRecordNotBuilt; }
int32_t TRMON::ProcessRecordH(const QString&) { return kRecordNotBuilt; }
int32_t TRMON::ProcessRecordQ(const QString&) { return kRecordNotBuilt; }
