#pragma once

// The session snapshot stream: four blocks (track layout, session record, competitor table, flag
// periods) that carry the whole live model to a file or another station, and the telemetry log,
// one block per car. Block format: store/BlockCodec.h.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"

struct Session;

class ByteReader;
class QIODevice;
class SessionUi;

// The four values of a snapshot, apart from the live model.
struct SessionSnapshot {
  TTrackData TrackData;
  TSessionInfo SessionInfo;
  ArrayOfCompetitors Competitors;
  ArrayOfFlagInfo FlagPeriods;
};

// The most bytes a snapshot's stream may take. Its loaders inflate no more, so its writers refuse a
// session past it (with the reason) rather than save or send what no station could load.
int64_t SnapshotStreamLimit();
// Tests: another bound (0 or less: the program's).
void SetSnapshotStreamLimit(int64_t bytes);

// The live model as a snapshot (copies share the live arrays) with the session's manufacturer
// points left out: their values are variants, which the stream cannot hold.
SessionSnapshot LiveSessionSnapshot(Session& session);

// Appends the four blocks to out; false with the error when one fails (the blocks before it stay)
// or, with nothing appended, when they would pass SnapshotStreamLimit.
bool EncodeSessionSnapshot(const SessionSnapshot& snapshot, QByteArray& out, QString* error = nullptr);

// Decodes four blocks from bytes at position; true moves position past them. On failure position
// and snapshot may hold anything: decode into a snapshot of your own, never into the live model.
bool DecodeSessionSnapshot(QByteArrayView bytes, qsizetype& position, SessionSnapshot& snapshot,
                           QString* error = nullptr);

// The same, reading through reader (a stream's reads only as far as the four blocks go).
bool DecodeSessionSnapshot(ByteReader& reader, SessionSnapshot& snapshot, QString* error = nullptr);

// Encodes the snapshot and deflates it at level into out as one zlib stream, a few cars at a time:
// the bytes CompressStream writes for EncodeSessionSnapshot's, without the whole stream ever held.
// encoded, when given, runs once the snapshot is no longer read (before the last pieces are
// deflated), however the write ends. False with the reason when a block could not be encoded or the
// stream would pass SnapshotStreamLimit (encodeFailed then set), or the write failed; what reached
// out is then no snapshot.
bool WriteCompressedSessionSnapshot(const SessionSnapshot& snapshot, QIODevice& out, int level,
                                    QString* error = nullptr, bool* encodeFailed = nullptr,
                                    const std::function<void()>& encoded = {});

// Makes a decoded snapshot the live model and rebuilds everything derived from it
// (RebuildAfterSnapshot); what ReadSessionSnapshot does once all four blocks decoded.
bool UseSessionSnapshot(Session& session, SessionSnapshot&& snapshot, SessionUi& ui, QString* error = nullptr);

// Appends the snapshot of the live model. Never raises; false when a block failed.
bool WriteSessionSnapshot(Session& session, QByteArray& stream, QString* error = nullptr);
bool WriteSessionSnapshot(Session& session, QIODevice& stream, QString* error = nullptr);

// Reads a snapshot from the stream's position and makes it the live model, then rebuilds
// everything derived from it (RebuildAfterSnapshot). A stream that does not hold four good blocks
// leaves the live model untouched and the stream where it was; false then, with the reason.
bool ReadSessionSnapshot(Session& session, QIODevice& stream, SessionUi& ui, QString* error = nullptr);
bool ReadSessionSnapshot(Session& session, QByteArrayView bytes, SessionUi& ui, QString* error = nullptr);

// Appends one block per entry of TelemetryLog, each cut to its Count samples (the log itself is
// not changed); an entry that fails is left out and the next is tried. True when the last entry
// was written (or there was none).
bool WriteTelemetryLog(Session& session, QByteArray& stream);
bool WriteTelemetryLog(Session& session, QIODevice& stream);

// Sizes TelemetryLog to the competitor table and reads one block into each entry in turn, stopping
// at the first block that is missing or bad; the entries from there on keep what they held.
// Returns the number of entries read.
int32_t ReadTelemetryLog(Session& session, QIODevice& stream);
int32_t ReadTelemetryLog(Session& session, QByteArrayView bytes, qsizetype& position);
