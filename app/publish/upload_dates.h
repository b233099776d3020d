#pragma once
// The upload dates of an "Upload All" run, kept by common/upload_waits.h. A calendar's date is set once every upload
// the run started for it has answered: its copy time when all succeeded, 0 when any failed (so that the next run
// publishes it again). A copy time that may not be stored (the file changed during its copy, or within the second
// the copy was made) sets nothing, and the calendar stays due. Until its uploads have all answered, the window's
// saves keep the date the preferences file holds for it. A date set from uploads that all succeeded also records the
// file their copy was made from as the calendar's delivered file (common/copied_sources.h).
#include "app/publish/upload_marks.h"
#include "common/copied_sources.h"

#include <optional>

namespace orrimo {

// The files whose copies this program delivered, by calendar, for the life of the program.
CopiedSources& DeliveredFiles();

// Starts the dates of the current run (Globals::uploadRun): no calendar waits for an upload.
void BeginRunDates();

// One more upload of the calendar `u` names waits for its result; `timeSettled` says whether its copy time may be
// stored.
void ExpectUpload(const UploadRecord& u, bool timeSettled);

// At the end of the run's walks: whether the calendar (folder path, file name) still waits for uploads. When it
// does, `failedSoFar` (a Local-mode copy of it failed in this run) counts as one of its failures.
bool AwaitsUploads(const QString& folder, const QString& file, bool failedSoFar);

// Records one upload result of the current run. Returns the calendar's date when this was its last upload still
// waiting and a date is to be set; nothing otherwise (another upload still waits, the copy time may not be stored,
// or the result belongs to no calendar of this run). When every upload succeeded, the copy's file is recorded as
// delivered.
std::optional<double> UploadAnswered(const UploadRecord& u, bool ok);

} // namespace orrimo
