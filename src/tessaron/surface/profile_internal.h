// Internal header, not installed.
//
// A profile built somewhere other than the engine's one slot: a query that
// reads the TIN from a thread of its own (surface/query.h) keeps its own
// line cursor, profile and search cursor, and the builder is told where they
// are. The engine's own profiles (TIN_AddProfilePoint) are built through the
// same functions with the engine's slot, line cursor, search hook and search
// type, so both produce the same records.
#pragma once

#include "tessaron/core/profile_records.h"
#include "tessaron/core/tessaron.h"
#include "tessaron/search/walking_cursor.h"

namespace tessaron::internal {

// A line cursor that carries the profile its step hook appends to.
struct ProfileLineCursor : TinCursor {
  TinProfile* profile = nullptr;
};

struct ProfileSite {
  Tessaron* engine;
  TinCursor* line;       // walks the profile's vertices
  TinProfile* profile;   // receives the records
  TinSearchType type;    // the search type of every walk
  TinDiveStepHook step;  // the step hook that finds `profile` from `line`
  // Locates line->startPoint and copies the located state into `line`.
  void (*place)(const ProfileSite& site, TinCursor* line);
  void* context;  // for `place`
};

// Appends a zero-filled record to the profile and returns it.
TinProfileData_* AppendProfileRecord(TinProfile* profile);
// The step hook of a ProfileLineCursor.
int ProfileLineStep(TinCursor* line, int* status, double r, double s, double t, int startNode, int endNode);
// Takes every step hook off a line cursor.
void ClearProfileHooks(TinCursor* line);
// As TIN_AddProfilePoint and TIN_LineCrossesHull, at the site.
int AddProfilePoint(const ProfileSite& site, const DDpoint& vertex);
int LineCrossesHull(const ProfileSite& site, const DDpoint& from, const DDpoint& to);

}  // namespace tessaron::internal
