#pragma once

// Lookups over the track layout of the session a map shows, which need not be the current one.

#include <QString>
#include <cstdint>

#include "model/Session.h"

// Index in TrackData.Sections of the first section named `name` (any case), else of the first whose
// Alias is `name` exactly; -1 when none.
inline int32_t MapSectionNamed(const Session& session, const QString& name) {
  const DynArray<TSectionData>& sections = session.TrackData.Sections;
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].Alias == name) return i;
  return -1;
}
